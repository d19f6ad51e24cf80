/*
 * Declares the card widget's surface: the owner pushes counts in through update, and gets the
 * user's wishes back through three assignable callbacks. The card keeps a reference to the text
 * measurer, and one private layout computation takes a width and a height.
 */
#pragma once

#include "MorvaneApp/AppState/Rules/RulesPageLayout.hpp"

#include "MorvaneApp/AppState/Rules/StarterScenePack.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <functional>

namespace morvane::app {

// One starter scene pack: how many of its strokes the profile has on, and enable, view, practise.
class StarterScenePackCard : public QWidget {
    Q_OBJECT
public:
    StarterScenePackCard(const StarterScenePack& pack, const TextMeasurer& measurer, QWidget* parent = nullptr);
    void update(StarterScenePack::Counts counts, bool isFiltering);
    void layoutContents(double width, double height);
    // The card's height at a width (taller when the title takes two lines).
    double neededHeight(double width) const;
    bool isAllEnabled() const { return allEnabled_; }
    // The reference points into the card, so copy the string if it must outlive the card.
    const std::string& packID() const { return packID_; }

    // All three callbacks start empty, and calling an empty std::function throws, so test one
    // before running it.
    std::function<void()> onEnablePack;
    std::function<void()> onFilterPack;
    std::function<void()> onPracticePack;

    ModernBadgePill* statusBadge() const { return badge_; }
    ModernGlassButton* enableButton() const { return enable_; }
    ModernGlassButton* filterButton() const { return filter_; }
    ModernGlassButton* practiceButton() const { return practice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StarterPackCardLayout computeLayout(double width, double height) const;
    // Held by reference: the measurer given to the constructor must outlive the card.
    const TextMeasurer& measurer_;
    std::string packID_;
    bool allEnabled_ = true;
    // These pointers have no initialiser, so the constructor has to set each before an accessor or
    // a layout reads it.
    ModernCardBox* box_;
    SymbolImageView* icon_;
    KitLabel* title_;
    ModernBadgePill* badge_;
    KitLabel* desc_;
    ModernGlassButton* enable_;
    ModernGlassButton* filter_;
    ModernGlassButton* practice_;
};

} // namespace morvane::app

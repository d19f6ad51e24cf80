// Qt's own dialogs speak the interface language: the file dialog that exports and imports the
// configuration shows "Look in:", "File name:", its columns and Cancel from Qt's base catalogue.
#include "MorvaneApp/UI/Common/QtOwnTranslations.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace morvane::app::testing {
namespace {

// Texts read from one dialog. A widget that is not found leaves its field empty, which then fails
// the comparisons instead of passing unnoticed.
struct Seen {
    QString lookIn, fileName, cancel, firstColumn;
};

// Builds a new dialog for each reading, so the texts are those of the language in force at the
// time of the call.
Seen seenInAFileDialog() {
    QFileDialog dialog;
    // A native dialog has no Qt child widgets to search, so Qt's own one is forced.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    Seen seen;
    // The names looked up here are the object names Qt gives the parts of its own file dialog, not
    // names set by the application.
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) seen.lookIn = label->text();
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))) seen.fileName = label->text();
    if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        if (auto* cancel = box->button(QDialogButtonBox::Cancel)) seen.cancel = cancel->text();
    }
    // The column titles come from the model behind the view, so the first header section is read
    // there.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->model()) {
        seen.firstColumn = tree->model()->headerData(0, Qt::Horizontal).toString();
    }
    return seen;
}

class QtOwnTranslationsTest : public ::testing::Test {
protected:
    // Installed translations act on the whole application, so each test ends in English and the
    // next one starts from there, even after a failed assertion.
    void TearDown() override { QtOwnTranslations::follow("en"); }
};

TEST_F(QtOwnTranslationsTest, EveryInterfaceLanguageButEnglishHasQtsCatalogueInstalled) {
    const std::filesystem::path folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    for (const char* lproj : {"zh-Hans", "zh-Hant", "ja"}) {
        const QString catalogue = QtOwnTranslations::catalogueFor(lproj);
        // An empty name would make the next check look for a file called just ".qm".
        ASSERT_FALSE(catalogue.isEmpty()) << lproj;
        EXPECT_TRUE(std::filesystem::exists(folder / (catalogue.toStdString() + ".qm")))
            << catalogue.toStdString() << " is installed (qt6-translations-l10n, scripts/setup)";
    }
    EXPECT_TRUE(QtOwnTranslations::catalogueFor("en").isEmpty());
    EXPECT_TRUE(QtOwnTranslations::catalogueFor("de").isEmpty()) << "no language the interface lacks";
}

TEST_F(QtOwnTranslationsTest, TheFileDialogFollowsTheInterfaceLanguageAndBack) {
    const Seen english = seenInAFileDialog();
    // The English texts are the baseline for every row below, so the test stops if the dialog does
    // not start in English.
    ASSERT_EQ(english.lookIn, QStringLiteral("Look in:"));
    struct Row {
        const char* lproj;
        const char* cancel;
    };
    for (const Row& row : {Row{"zh-Hans", "取消"}, Row{"zh-Hant", "取消"}, Row{"ja", "キャンセル"}}) {
        SCOPED_TRACE(row.lproj);
        ASSERT_TRUE(QtOwnTranslations::follow(row.lproj));
        const Seen seen = seenInAFileDialog();
        EXPECT_NE(seen.lookIn, english.lookIn);
        EXPECT_NE(seen.fileName, english.fileName);
        EXPECT_NE(seen.cancel, english.cancel);
        EXPECT_NE(seen.firstColumn, english.firstColumn);
        // Looks for the word inside the text, because a button's text can also carry a shortcut
        // marker.
        EXPECT_TRUE(seen.cancel.contains(QString::fromUtf8(row.cancel))) << seen.cancel.toStdString();
    }
    // Back to English: nothing of the last language stays.
    EXPECT_FALSE(QtOwnTranslations::follow("en"));
    const Seen again = seenInAFileDialog();
    EXPECT_EQ(again.lookIn, english.lookIn);
    EXPECT_EQ(again.cancel, english.cancel);
    EXPECT_EQ(again.firstColumn, english.firstColumn);
}

TEST_F(QtOwnTranslationsTest, AMissingCatalogueLeavesQtsTextsInEnglish) {
    // The second argument replaces the folder searched. The language is supported, so false here
    // means that nothing could be loaded, while for "en" it is the normal answer.
    EXPECT_FALSE(QtOwnTranslations::follow("zh-Hans", QStringLiteral("/nonexistent-folder")));
    EXPECT_EQ(seenInAFileDialog().lookIn, QStringLiteral("Look in:"));
}

} // namespace
} // namespace morvane::app::testing

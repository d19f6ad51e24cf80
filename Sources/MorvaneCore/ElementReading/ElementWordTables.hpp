#pragma once

#include <string>
#include <string_view>

namespace morvane::ElementWordTables {

// Roles and subroles of interface elements, as the element analysis sorts them.
bool isInteractiveRole(std::string_view role);
bool isInteractiveSubrole(std::string_view subrole);
bool isStructuralRole(std::string_view role);
bool isWrapperRole(std::string_view role);        // rows, cells, static texts, groups
bool isTabLikeRole(std::string_view role);
bool isWindowControlSubrole(std::string_view subrole);
bool isPressAction(std::string_view action);
bool hasDomClasses(std::string_view role);        // roles whose DOM classes are read

// Titles, compared after AppMenuCommandCatalog::normalizeTitleForMatching.
bool isCloseWord(std::string_view normalized);    // "close", "×", "关闭"...
bool isCloseTabWord(std::string_view normalized);
bool isCloseWindowWord(std::string_view normalized);
bool isCloseAllWord(std::string_view normalized);
bool isMaximizeTitle(std::string_view normalized);
bool isMinimizeTitle(std::string_view normalized);
// Any of the four close tables.
bool isAnyCloseWord(std::string_view normalized);
bool isGenericCommandTitle(std::string_view strippedTitle);

// Trimmed, not empty, a single line, at most `maxLength` characters and not a generic role word.
bool isUsableText(std::string_view text, std::size_t maxLength);
// The title normalised for matching with a trailing count badge ("(3)", "- 2 unread") removed.
std::string strippingBadges(std::string_view title);

} // namespace morvane::ElementWordTables

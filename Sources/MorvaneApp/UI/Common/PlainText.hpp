#pragma once

#include <QString>

#include <string_view>

class QCoreApplication;
class QLabel;
class QMessageBox;

namespace morvane::app::PlainText {

// Texts that come from outside (a file, another program, a window's title, the network, what the
// person typed) are shown as they are, never read as markup: Qt's labels, message boxes and tool
// tips guess at rich text by default, so a "<h1>" in a pack's name would show as a heading and an
// unclosed "<!--" in its description would hide everything after it. They are also cut before any
// layout: a megabyte of name would hold the main loop while a label measured it.

// The most characters a name or a title line is shown with, and a message's body.
inline constexpr qsizetype lineLength = 400;
inline constexpr qsizetype blockLength = 4000;

// The text cut to at most `limit` UTF-16 units (never inside a surrogate pair), ending in "…"
// when it was cut.
QString cut(const QString& text, qsizetype limit = blockLength);
// The same from UTF-8, converting no more than the cut needs.
QString cut(std::string_view utf8, qsizetype limit = blockLength);

// The text with an invisible break opportunity (a zero-width space) after every `run` characters
// of a word longer than that: a label wraps only between words, so an unbroken run (a command
// with no spaces) would run past its right edge and hide what follows it on its line.
QString breakableWords(const QString& text, qsizetype run = 40);

// Shows `text` in the label as plain text, cut.
void setText(QLabel& label, const QString& text, qsizetype limit = blockLength);

// A message box's text (cut to a line's length, wrapping) and informative text (cut to `limit`),
// both as plain text; an empty informative text leaves the box without one.
void setTexts(QMessageBox& box, const QString& text, const QString& informative, qsizetype limit = blockLength);

// A tool tip that shows `text` as it is: Qt's tip reads a text that looks like markup as markup,
// so such a text goes escaped, in a paragraph that keeps its line breaks.
QString toolTip(const QString& text, qsizetype limit = blockLength);

// Makes every widget's tool tip (setToolTip) show as plain text, cut: once per process, for the
// tips that widgets show through Qt's own handling.
void installPlainToolTips(QCoreApplication* application);

} // namespace morvane::app::PlainText

#pragma once

// The program's one look: an application style sheet and palette built around the accent
// colour of titles and side bars, white windows, and the two font families the windows ask
// for by name with free fall-backs where those fonts are not installed.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace qv {

// Colours are given the toolkit's way elsewhere (0xBBGGRR); this converts one such number.
QColor ColorFromBgr(quint32 bgr);

inline constexpr quint32 AccentBgr = 0xA16E37; // RGB 55,110,161: titles, fixed cells, side bars
QColor AccentColor();

// Text shown before any window has its own caption (taskbar, untitled windows).
inline const QString ApplicationTitle = QStringLiteral("Quovanta ");

// "Trebuchet MS" first, then metric-compatible free families.
QFont TrebuchetFont(int pointSize, bool bold = false);
// "Tahoma" first, then free families.
QFont TahomaFont(int pointSize, bool bold = false);
// "MS Sans Serif" (the components' own default) first, then free families.
QFont MsSansSerifFont(int pointSize, bool bold = false);

QString ApplicationStyleSheet();

// Makes the shell's pictures available (they live in a static library, whose resources
// are not registered by themselves). Safe to call any number of times.
void InitShellResources();

// Title, palette, default font and style sheet for the whole application. Menus keep the
// platform look on purpose: only their font is set by the main window.
void ApplyApplicationStyle(QApplication &app);

} // namespace qv

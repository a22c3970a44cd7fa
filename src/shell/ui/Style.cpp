/*
 * Gathers the look every window shares: resource registration, the BGR-to-RGB colour conversion
 * and the accent built on it, fonts that fall back to free families, and a style sheet filled with
 * the accent and a lighter tint. ApplyApplicationStyle sets these on the application in order:
 * name, resources, the Fusion style, a white palette with accent highlight and tooltip text,
 * Tahoma 10 as default font, and last the style sheet.
 */
#include "Style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace qv {

namespace {

// Builds a font from an ordered family list: the first family of the list that is installed is
// used, so the named fonts win where present and the free families elsewhere.
QFont familyFont(const QStringList &families, int pointSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

void InitShellResources()
{
    // A function-local static initialised by a lambda runs the registration only on the first
    // call, and C++ makes that initialisation happen once even across threads; later calls only
    // read the flag.
    static const bool registered = [] {
        registerShellResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QColor ColorFromBgr(quint32 bgr)
{
    // The low byte is red, the next green, the third blue, and the top byte is ignored: 0xA16E37
    // gives red 0x37 = 55, green 0x6E = 110, blue 0xA1 = 161.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor AccentColor()
{
    return ColorFromBgr(AccentBgr);
}

QFont TrebuchetFont(int pointSize, bool bold)
{
    return familyFont({QStringLiteral("Trebuchet MS"),
                       QStringLiteral("DejaVu Sans"),
                       QStringLiteral("Liberation Sans")},
                      pointSize,
                      bold);
}

QFont TahomaFont(int pointSize, bool bold)
{
    return familyFont({QStringLiteral("Tahoma"),
                       QStringLiteral("DejaVu Sans"),
                       QStringLiteral("Liberation Sans")},
                      pointSize,
                      bold);
}

QFont MsSansSerifFont(int pointSize, bool bold)
{
    return familyFont({QStringLiteral("MS Sans Serif"),
                       QStringLiteral("DejaVu Sans"),
                       QStringLiteral("Liberation Sans")},
                      pointSize,
                      bold);
}

QString ApplicationStyleSheet()
{
    const QString accent = AccentColor().name();
    // In the sheet %1 is the accent, for borders, text, selections and header backgrounds, and %2
    // this lighter tint, for hover backgrounds.
    const QString accentLight = AccentColor().lighter(170).name();
    // Password fields show "*" like the rest of the program's texts expect.
    return QStringLiteral(R"(
QDialog, QMainWindow { background: white; }
QLineEdit { lineedit-password-character: 42; border: 1px solid #a0a0a0; border-radius: 2px;
            padding: 2px 4px; background: white; selection-background-color: %1; }
QLineEdit:focus { border: 1px solid %1; }
QLineEdit:read-only { background: #f2f2f2; }
QPushButton { border: 1px solid %1; border-radius: 3px; padding: 4px 12px; background: white;
              color: %1; font-weight: bold; }
QPushButton:hover { background: %2; }
QPushButton:pressed { background: %1; color: white; }
QPushButton:default { border-width: 2px; }
QPushButton:disabled { color: #a0a0a0; border-color: #c0c0c0; }
QToolButton#PB_GestioneClienti, QToolButton#PB_GestioneProdotti,
QToolButton#PB_GestionePreventivi, QToolButton#PB_ManSocieta {
    border: 1px solid transparent; border-radius: 4px; color: %1; background: white; }
QToolButton#PB_GestioneClienti:hover, QToolButton#PB_GestioneProdotti:hover,
QToolButton#PB_GestionePreventivi:hover, QToolButton#PB_ManSocieta:hover {
    border-color: %1; background: %2; }
QGroupBox { border: 1px solid %1; border-radius: 3px; margin-top: 10px; background: white; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %1; font-weight: bold; }
QComboBox { border: 1px solid #a0a0a0; border-radius: 2px; padding: 2px 4px; background: white; }
QToolTip { background: white; color: %1; border: 1px solid %1; }
QHeaderView::section { background: %1; color: white; padding: 2px 4px; border: 0px;
                       border-right: 1px solid white; }
)")
        .arg(accent, accentLight);
}

void ApplyApplicationStyle(QApplication &app)
{
    QApplication::setApplicationName(ApplicationTitle);
    InitShellResources();
    // Fusion draws the same on every platform, so the style sheet looks alike everywhere.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, ColorFromBgr(0xF0F0F0));
    palette.setColor(QPalette::Highlight, AccentColor());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, AccentColor());
    QApplication::setPalette(palette);

    // The sheet names no font family, only bold weights, so this Tahoma 10 stays the default text
    // font.
    QApplication::setFont(TahomaFont(10));
    app.setStyleSheet(ApplicationStyleSheet());
}

} // namespace qv

/*
 * Builds the program's font from one fixed list of families: the first is the one asked for, the
 * others stand in for it where it is missing.
 */
#include "widgets/programfont.h"

#include <QApplication>

namespace timer {

namespace {
const QStringList &families()
{
    // Built once on first use and shared by both functions below.
    static const QStringList list{QStringLiteral("宋体"),
                                  QStringLiteral("SimSun"),
                                  QStringLiteral("NSimSun"),
                                  QStringLiteral("WenQuanYi Zen Hei"),
                                  QStringLiteral("WenQuanYi Micro Hei"),
                                  QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("Noto Serif CJK SC")};
    return list;
}
}  // namespace

QFont programFont(double pointSize)
{
    QFont font(families().first());
    // setFamilies makes Qt try the list in order for glyphs the first lacks.
    font.setFamilies(families());
    font.setPointSizeF(pointSize);
    return font;
}

void installProgramFont()
{
    // Lets any font that asks for the first family by name fall back to the rest as well.
    QFont::insertSubstitutions(families().first(), families().mid(1));
    // The whole application starts at 9 points.
    QApplication::setFont(programFont(9));
}

}  // namespace timer

// helpdoc: prints an HTML help document to PDF.
//   helpdoc <input.htm> <output.pdf>
// The text is laid out by QTextDocument on A4 pages with 2 cm margins and page
// numbers, in the program's font (宋体, with the Chinese fonts of a Linux machine standing in).
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

#include "print/fontfolder.h"

int main(int argc, char *argv[])
{
    // Runs before the QGuiApplication is built, so whatever font folder it selects is already in
    // place when the application object starts and its fonts are first looked up.
    timer::useSystemFontFolder();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The argument list includes the program name, so a size of 3 means exactly an input and an
    // output; anything else is a usage error, which exits with 2 rather than 1.
    if (args.size() != 3) {
        err << "usage: helpdoc <input.htm> <output.pdf>\n";
        return 2;
    }

    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "helpdoc: cannot read " << args[1] << ": " << input.errorString() << "\n";
        return 1;
    }
    const QString html = QString::fromUtf8(input.readAll());
    // The font test comes after the input has been read, so an unreadable input is reported first;
    // without a Chinese font the PDF would still be written, but with no text in it.
    if (!timer::hasChineseFont()) {
        err << "helpdoc: no font with Chinese characters was found (QT_QPA_FONTDIR: "
            << qEnvironmentVariable("QT_QPA_FONTDIR") << "); the PDF would carry no text\n";
        return 1;
    }

    const QStringList families{QStringLiteral("宋体"),
                               QStringLiteral("SimSun"),
                               QStringLiteral("WenQuanYi Zen Hei"),
                               QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Noto Serif CJK SC")};
    // When 宋体 is not installed, Qt tries the other five families in the listed order; setFamilies
    // gives the font the same fallback list.
    QFont::insertSubstitutions(families.first(), families.mid(1));
    QFont font(families.first());
    font.setFamilies(families);
    font.setPointSizeF(10.5);

    QTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(html);

    QPdfWriter writer(args[2]);
    writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator(QStringLiteral("helpdoc"));
    writer.setResolution(300);
    // The writer's margins are zero because QTextDocument::print breaks an unpaginated document
    // into pages itself and adds its own margins and page numbers inside the page.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    document.print(&writer);

    // print() reports no result, so the presence of the output file is the only test of success.
    if (!QFile::exists(args[2])) {
        err << "helpdoc: cannot write " << args[2] << "\n";
        return 1;
    }
    return 0;
}

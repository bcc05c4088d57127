// The help page: built from the README's sections for users, by heading, with the build.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user sections' headings are joined by '|'. Split on '|', the list must equal the page's
// section headings exactly and in order, which fixes both the set and the README's order.
const QString kSections = QStringLiteral(TAVRIN_HELP_SECTIONS);

// When the file can't be opened this returns the text "<missing>" rather than nothing, so a failed
// check on the page shows that marker in its message.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The headings of the page's sections, in their order.
QStringList sectionHeadings(const QString& html)
{
    QStringList headings;
    // This matches only h2 headings with an id of lowercase letters, digits and hyphens, and no
    // markup inside the heading text. So the h3 subsections, such as Keys, never count as
    // sections.
    static const QRegularExpression h2(QStringLiteral("<h2 id=\"[a-z0-9-]+\">([^<]*)</h2>"));
    for (const QRegularExpressionMatch& m : h2.globalMatch(html))
        headings << m.captured(1);
    return headings;
}

// exitCode stays -1 when the script doesn't end normally within the wait. page stays empty when no
// output file was written.
struct Built {
    int exitCode = -1;
    QString errors;
    QString page;
};

// The page that scripts/make-help builds from a README of the test's.
Built build(const QByteArray& readme, const QString& sections)
{
    // The directory and all in it are removed when build returns, so the output is read into the
    // result before that.
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("README.md")));
    source.open(QIODevice::WriteOnly);
    source.write(readme);
    source.close();
    const QString output = dir.filePath(QStringLiteral("help.html"));
    QProcess process;
    // The script takes the cmark-gfm program, the README, the '|'-separated headings and the
    // output path, in that order.
    process.start(QStringLiteral(TAVRIN_MAKE_HELP),
                  {QStringLiteral(TAVRIN_CMARK_GFM), source.fileName(), sections, output});
    Built built;
    // The wait is up to 60 seconds. Only a normal exit replaces -1 with the script's own exit
    // code.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        built.exitCode = process.exitCode();
    built.errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (QFile::exists(output))
        built.page = QString::fromUtf8(readFile(output));
    return built;
}

} // namespace

class TestHelpPage : public QObject {
    Q_OBJECT

private slots:
    void builtPageHoldsTheSectionsForUsers();
    void sectionsAreTakenByHeading_data();
    void sectionsAreTakenByHeading();
    void noSectionFoundFailsTheBuild();
};

void TestHelpPage::builtPageHoldsTheSectionsForUsers()
{
    const QString page = QString::fromUtf8(readFile(QStringLiteral(TAVRIN_HELP_PAGE)));
    QVERIFY2(page.startsWith(u"<!DOCTYPE html>"), qPrintable(page.left(200)));
    QVERIFY(page.trimmed().endsWith(u"</html>"));
    QVERIFY(page.contains(u"<title>Tavrin Help</title>"));
    // Every section for users that the README has, and only those: the README has them all.
    QCOMPARE(sectionHeadings(page), kSections.split(u'|'));
    // Each developer heading is sought between '>' and '<', as a whole element text, so the same
    // words inside a sentence don't fail the check.
    for (const char* developers :
         {"Installing", "Tests and benchmarks", "Finding your way in the code", "Licence"})
        QVERIFY2(!page.contains(u'>' + QString::fromLatin1(developers) + u'<'), developers);
    // Each listed in the contents, linked to its heading.
    for (const QString& heading : kSections.split(u'|'))
        QVERIFY2(page.contains(QRegularExpression("<li><a href=\"#[a-z0-9-]+\">" +
                                                  QRegularExpression::escape(heading))),
                 qPrintable(heading));
    // The tables come out as tables, the keys' subsection with its section; no picture is left
    // to point at a file the page is installed without.
    QVERIFY(page.contains(u"<table>"));
    // The Keys subsection must come out as an h3, not as a section of its own.
    QVERIFY(page.contains(u"<h3>Keys</h3>"));
    QVERIFY(page.contains(u"Ctrl+Comma"));
    QVERIFY(!page.contains(u"<img"));
    QVERIFY(!page.contains(u"docs/"));
}

void TestHelpPage::sectionsAreTakenByHeading_data()
{
    QTest::addColumn<QByteArray>("readme");
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("leavesOut");

    // The Builders section holds a fenced block with a "## not a heading" line, which must stay
    // code and not start a section.
    const QByteArray readme = "# Program\n\nIntro text.\n\n"
                              "## First\n\nFirst text.\n\n![A picture](docs/a.png)\n\n"
                              "### Sub\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                              "## Builders\n\n```sh\n## not a heading\nmake\n```\n\n"
                              "## Second\n\nSecond text & more.\n\n"
                              "## Last\n\nLast text.\n";
    // Here "Last|First" is asked for but the page keeps the README's order, First then Last. Sub
    // and its table come along inside First, while the intro, Builders, Second and the picture are
    // dropped.
    QTest::newRow("in the README's order, with subsections")
        << readme << "Last|First" << QStringList{"First", "Last"}
        << QStringList{"First text.", "<h3>Sub</h3>", "<td>1</td>", "Last text."}
        << QStringList{"Intro text.", "Builders", "Second text", "<img", "docs/a.png"};
    // A heading the README lacks is passed over without failing the build.
    QTest::newRow("a heading not there yet is skipped")
        << readme << "First|Not yet|Second" << QStringList{"First", "Second"}
        << QStringList{"Second text &amp; more."} << QStringList{"Not yet", "Last text."};
    // Builders runs up to the real "## Second", so neither Second's nor First's text is taken.
    QTest::newRow("a heading inside code is text")
        << readme << "Builders" << QStringList{"Builders"} << QStringList{"## not a heading"}
        << QStringList{"Second text", "First text."};
}

void TestHelpPage::sectionsAreTakenByHeading()
{
    QFETCH(QByteArray, readme);
    QFETCH(QString, sections);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, leavesOut);
    const Built built = build(readme, sections);
    QVERIFY2(built.exitCode == 0, qPrintable(built.errors));
    QCOMPARE(sectionHeadings(built.page), headings);
    for (const QString& text : holds)
        QVERIFY2(built.page.contains(text), qPrintable(text));
    // leavesOut is checked only from <main> onward, so names that appear earlier in the page don't
    // count.
    const QString body = built.page.mid(built.page.indexOf(u"<main>"));
    for (const QString& text : leavesOut)
        QVERIFY2(!body.contains(text), qPrintable(text));
}

void TestHelpPage::noSectionFoundFailsTheBuild()
{
    const Built built = build("# Program\n\n## Other\n\nText.\n", QStringLiteral("First|Last"));
    // Any non-zero code passes, including -1 for a script that didn't end normally.
    QVERIFY(built.exitCode != 0);
    QVERIFY2(built.errors.contains(u"none of the help's sections"), qPrintable(built.errors));
    QVERIFY(built.page.isEmpty());
}

QTEST_MAIN(TestHelpPage)
#include "tst_helppage.moc"

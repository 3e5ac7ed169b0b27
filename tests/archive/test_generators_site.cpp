// The published site as a whole: with the search page and the sitemap left off, a run writes
// exactly the files it always wrote (compared byte for byte with copies kept in tests/archive/
// published/); with them on, the search index and the sitemap.

#include "archive/site.h"
#include "tests/archive/test_generators.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace gentest;
using namespace lorvo::archive;
using lorvo::test::readAll;

namespace {

// Articles that exercise the pages' escaping, the code page and the attachment list.
QJsonArray siteArticles()
{
    QJsonObject note = article(u"A mail"_s, u"Hardware"_s, u"Fix"_s);
    note.insert(u"messageClass"_s, u"IPM.Note"_s);
    return {
        article(u"Printer jam"_s, u"Hardware"_s, u"Fix"_s,
                u"<html><head><TITLE></TITLE><style>p {font-size:12.0pt}</style></head><body>"
                "<p>Open the tray &amp; pull the sheet.</p></body></html>"_s),
        article(u"Caf\u00e9 au lait \u2013 \u20ac2 \u2192 menu"_s, u"Kitchen"_s, u"How-to"_s),
        article(u"<b>\"Quoted\" & 'apos'</b>"_s, u"Hardware"_s, u"Fix"_s),
        article(u"VPN drops"_s, u"Network"_s, u"How-to"_s, {},
                {attachment(u"notes.txt"_s, "text")}),
        note,
    };
}

QList<ListEntry> all(const QStringList& texts)
{
    QList<ListEntry> list;
    for (const QString& text : texts)
        list.append({text, true});
    return list;
}

// Compares the destination with the kept copy of one run; LORVO_WRITE_PUBLISHED=1 writes the
// copy instead (after a deliberate change of the published files).
void compareWithKept(const Archive& a, const QString& name)
{
    const QString kept =
        qEnvironmentVariable("LORVO_SOURCE_DIR") + u"/tests/archive/published/"_s + name;
    QStringList files = filesBelow(a.dest);
    // The outline script is the keyboard-enabled one; the browser tests check what it does.
    files.removeAll(u"outline.js"_s);
    if (qEnvironmentVariableIntValue("LORVO_WRITE_PUBLISHED") == 1) {
        QDir(kept).removeRecursively();
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(kept + u'/' + file).absolutePath());
            QFile out(kept + u'/' + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(a.bytes(file));
        }
        return;
    }
    QCOMPARE(files, filesBelow(kept));
    for (const QString& file : files)
        QVERIFY2(a.bytes(file) == readAll(kept + u'/' + file), qPrintable(name + u'/' + file));
}

} // namespace

void GeneratorsTest::siteUnchangedWithOptionsOff()
{
    Archive flat(siteArticles());
    QVERIFY(flat.flat());
    compareWithKept(flat, u"flat"_s);

    Archive outline(siteArticles());
    outline.host.opts.attachments = 1;
    outline.host.categoryList = all({u"Hardware"_s, u"Kitchen"_s, u"Network"_s});
    outline.host.typeList = all({u"Fix"_s, u"How-to"_s});
    QVERIFY(outline.outline());
    compareWithKept(outline, u"outline"_s);

    Archive plain(siteArticles());
    plain.host.opts.collapse = 0;
    plain.host.opts.namingScheme = 1;
    plain.host.categoryList = all({u"Kitchen"_s, u"Hardware"_s});
    plain.host.typeList = all({u"How-to"_s, u"Fix"_s});
    QVERIFY(plain.outline());
    compareWithKept(plain, u"plain"_s);
}

namespace {

// A one-pixel PNG, fixed bytes.
QByteArray pixel()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ"
        "/pLvAAAAAElFTkSuQmCC");
}

QByteArray bitmapBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

QJsonObject withAttachments(QJsonObject item, const QJsonArray& attachments)
{
    item.insert(u"attachments"_s, attachments);
    return item;
}

// An article whose body is native RTF (no HTML body of its own).
QJsonObject rtfArticle(const QString& subject, const QString& category, const QString& type,
                       const QJsonValue& rtf, bool fromFile)
{
    QJsonObject item = article(subject, category, type);
    item.remove(u"htmlBody"_s);
    item.insert(fromFile ? u"rtfBodyFile"_s : u"rtfBody"_s, rtf);
    return item;
}

// A store with something of everything pages are made of: escaping and code pages, the page
// steps' markers, attachments (a bitmap among them), pictures shown by content ID and embedded,
// native RTF bodies (one with a picture the word processor writes), a duplicate subject, an item
// of another class, a body of text alone.
QJsonArray variedArticles()
{
    QJsonObject inlineShot = attachment(u"image001.PNG"_s, pixel());
    inlineShot.insert(u"contentId"_s, u"<shot@1>"_s);
    QJsonObject note = article(u"A mail"_s, u"Hardware"_s, u"Fix"_s);
    note.insert(u"messageClass"_s, u"IPM.Note"_s);
    QJsonObject textOnly = article(u"Plain words"_s, u"Kitchen"_s, u"How-to"_s);
    textOnly.remove(u"htmlBody"_s);
    textOnly.insert(u"body"_s, u"First line & <second>\r\n\r\nThird \u20ac line"_s);
    const QByteArray pictureRtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
                                  "\\pard\\b Steps\\b0\\par Turn it off {\\field{\\*\\fldinst "
                                  "HYPERLINK \"http://example.com/a\"}{\\fldrslt here}}\\par "
                                  "{\\*\\shppict{\\pict\\pngblip\\picwgoal300\\pichgoal150 " +
                                  pixel().toHex() + "}}\\par caf\\'e9 12.0pt}";
    return {
        withAttachments(
            article(u"Printer jam"_s, u"Hardware"_s, u"Fix"_s,
                    u"<html><head><TITLE></TITLE><style>p {font-size:12.0pt} h {font:11.0pt}"
                    "</style></head><body><p style='font-size:9.0pt'>Open the tray &amp; pull "
                    "the sheet&#65535;.</p><p>10.0pt</p></body></html>"_s),
            {attachment(u"notes.txt"_s, "text")}),
        article(u"Caf\u00e9 au lait \u2013 \u20ac2 \u2192 menu"_s, u"Kitchen"_s, u"How-to"_s,
                u"<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; "
                "charset=utf-8\"></HEAD><BODY><p>\u0416\u0443\u043a \u00e9t\u00e9 "
                "\U0001F600</p></BODY></HTML>"_s),
        article(u"<b>\"Quoted\" & 'apos'</b>"_s, u"Hardware"_s, u"Fix"_s),
        article(u"Inline"_s, u"Network"_s, u"How-to"_s,
                u"<html><head><TITLE></TITLE></head><body><p><img src=\"cid:shot@1\">"
                "<img src=\"cid:missing@2\"><img src=\"data:image/png;base64,"_s +
                    QString::fromLatin1(pixel().toBase64()) + u"\"></p></body></html>"_s,
                {inlineShot, attachment(u"log.txt"_s, "log")}),
        rtfArticle(u"Tolstoy"_s, u"Kitchen"_s, u"Fix"_s, u"RtfSampleEmail.rtf"_s, true),
        withAttachments(rtfArticle(u"Screenshot steps"_s, u"Hardware"_s, u"How-to"_s,
                                   QString::fromLatin1(pictureRtf.toBase64()), false),
                        {attachment(u"screen.BMP"_s, bitmapBytes())}),
        article(u"PRINTER JAM"_s, u"Hardware"_s, u"Fix"_s, {},
                {attachment(u"duplicate.txt"_s, "dup")}),
        note,
        article(u"Two bodies"_s, u"Network"_s, u"Fix"_s,
                u"<html><body><p>one</p><body><p>two</p></html>"_s),
        textOnly,
    };
}

} // namespace

// Every published file stays what it was, in both modes, both namings, with attachments on and
// off, and where pages of an earlier run are kept.
void GeneratorsTest::siteUnchangedInEveryMode()
{
    const QString rtfSamples = qEnvironmentVariable("LORVO_SOURCE_DIR") + u"/tests/data/rtf"_s;
    struct Run
    {
        const char* kept; // the kept copy's folder
        bool outline;
        int naming;
        int attachments;
        int overwrite;
        QStringList standing; // pages there before the run
    };
    const QList<Run> runs = {
        {"every-flat", false, 0, 1, 1, {}},
        {"every-flat-numbered", false, 1, 0, 1, {}},
        {"every-outline", true, 1, 1, 1, {}},
        {"every-outline-subject", true, 0, 0, 1, {}},
        {"every-kept-numbered", false, 1, 1, 0, {u"1002.htm"_s, u"1005.htm"_s}},
        {"every-kept-outline", true, 0, 1, 0, {u"Printer jam.htm"_s, u"Tolstoy.htm"_s}},
    };
    for (const Run& run : runs) {
        Archive a(variedArticles(), rtfSamples);
        a.host.opts.namingScheme = run.naming;
        a.host.opts.attachments = run.attachments;
        a.host.opts.overwrite = run.overwrite;
        a.host.opts.collapseInitially = 0;
        a.host.categoryList = all({u"Network"_s, u"Hardware"_s, u"Empty"_s, u"Kitchen"_s});
        a.host.typeList = all({u"Fix"_s, u"How-to"_s});
        for (const QString& page : run.standing) {
            QFile standing(a.dest + u'/' + page);
            QVERIFY(standing.open(QIODevice::WriteOnly));
            standing.write("<html><body>A page of an earlier run</body></html>");
        }
        QVERIFY2(run.outline ? a.outline() : a.flat(), run.kept);
        compareWithKept(a, QString::fromLatin1(run.kept));
    }
}

void GeneratorsTest::bodyText()
{
    // Only the body counts; what a reader does not see is left out.
    QCOMPARE(htmlText(u"<html><head><title>T</title><style>p {x}</style></head><body "
                      "class=\"a>b\"><p>One&nbsp;two</p><p>three</p><script>var s = '<p>';"
                      "</script><!-- note --><p>Caf&eacute; &#233;t&#xE9; &amp;lt; \u00a0 x</p>"
                      "</body></html>"_s),
             u"One two three Caf\u00e9 \u00e9t\u00e9 &lt; x"_s);
    // Inline tags join, block tags part words; a "<" that opens no tag is text.
    QCOMPARE(htmlText(u"W<b>or</b>d<br>next<td>cell</td>  a < b &bogus; &#xZZ; 5 & 6"_s),
             u"Word next cell a < b &bogus; &#xZZ; 5 & 6"_s);
    // A head without a body tag is left out too.
    QCOMPARE(htmlText(u"<head><title>Title</title></head>\r\n<p>Text</p>"_s), u"Text"_s);
    // The limit cuts at a word near it, or in the word when none is near.
    QCOMPARE(htmlText(u"<p>alpha beta gamma</p>"_s, 13), u"alpha beta"_s);
    QCOMPARE(htmlText(QString(100, u'x'), 40), QString(40, u'x'));
    QCOMPARE(htmlText(QString(u"<body><p>"_s + QString(50000, u'y') + u"</p>"_s), 10).size(), 10);
    // An index for 10,000 articles keeps 700 characters of each.
    QCOMPARE(PublishedPages(10000).textLimit(), 700);
    QCOMPARE(PublishedPages(10).textLimit(), 50000);
}

void GeneratorsTest::searchIndexIsInert()
{
    const QString hostile =
        u"</script><script>alert(1)</script> <!-- \"q\" 'a' \\ \u2028\u2029\r\n\t end"_s;
    PublishedPages pages;
    pages.add({u"Caf\u00e9 & co.htm"_s, hostile, u"Kitchen"_s, u"How-to"_s, hostile, {}}, true);
    pages.add({u"2.htm"_s, u"Second"_s, u"Network"_s, u"How-to"_s, u"text"_s, {}}, true);
    // A page of a name listed before is replaced only by one that was written.
    pages.add({u"2.htm"_s, u"Not written"_s, u"X"_s, u"Y"_s, {}, {}}, false);
    pages.add({u"Caf\u00e9 & co.htm"_s, u"Written again"_s, u"Kitchen"_s, u"Fix"_s, {}, {}}, true);
    const QByteArray script = searchIndexScript(pages.pages());
    // Nothing in it can close the script element or open markup.
    QVERIFY(!script.contains('<'));
    QVERIFY(!script.contains('>'));

    // It is JSON behind its comment and the assignment, and gives the texts back whole.
    const qsizetype start = script.indexOf("var lorvoSearchIndex = ");
    QVERIFY(start > 0);
    QVERIFY(script.endsWith("};\n"));
    QJsonParseError error;
    const QJsonObject index =
        QJsonDocument::fromJson(script.mid(start + 23).chopped(2), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray list = index[u"pages"_s].toArray();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toArray().at(0).toString(), u"Caf%C3%A9%20%26%20co.htm"_s);
    QCOMPARE(list.at(0).toArray().at(1).toString(), u"Written again"_s);
    QCOMPARE(list.at(0).toArray().at(4).toString(), QString());
    QCOMPARE(list.at(1).toArray().at(1).toString(), u"Second"_s);
    QCOMPARE(index[u"categories"_s].toArray(), (QJsonArray{u"Kitchen"_s, u"Network"_s}));
    QCOMPARE(index[u"types"_s].toArray(), (QJsonArray{u"Fix"_s, u"How-to"_s}));
    QCOMPARE(list.at(1).toArray().at(2).toInt(), 1);
    QCOMPARE(list.at(1).toArray().at(3).toInt(), 1);

    PublishedPages first;
    first.add({u"h.htm"_s, hostile, {}, {}, hostile, {}}, true);
    const QByteArray one = searchIndexScript(first.pages());
    const qsizetype at = one.indexOf("var lorvoSearchIndex = ");
    const QJsonArray page = QJsonDocument::fromJson(one.mid(at + 23).chopped(2))
                                .object()[u"pages"_s]
                                .toArray()
                                .at(0)
                                .toArray();
    QCOMPARE(page.at(1).toString(), hostile);
    QCOMPARE(page.at(4).toString(), hostile);
}

void GeneratorsTest::sitemapBases_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base"); // empty: refused
    QTest::newRow("folder") << u"https://kb.example.com/help/"_s
                            << u"https://kb.example.com/help/"_s;
    QTest::newRow("no slash") << u" http://kb.example.com/help "_s
                              << u"http://kb.example.com/help/"_s;
    QTest::newRow("host only") << u"https://kb.example.com"_s << u"https://kb.example.com/"_s;
    QTest::newRow("capitals") << u"HTTPS://kb.example.com:8443/a"_s
                              << u"https://kb.example.com:8443/a/"_s;
    QTest::newRow("blank in path")
        << u"https://kb.example.com/help desk"_s << u"https://kb.example.com/help%20desk/"_s;
    QTest::newRow("relative") << u"/var/www/kb"_s << QString();
    QTest::newRow("no scheme") << u"kb.example.com/help"_s << QString();
    QTest::newRow("file") << u"file:///srv/kb/"_s << QString();
    QTest::newRow("ftp") << u"ftp://kb.example.com/"_s << QString();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("no host") << u"https:///kb"_s << QString();
    QTest::newRow("query") << u"https://kb.example.com/?page=1"_s << QString();
    QTest::newRow("fragment") << u"https://kb.example.com/#top"_s << QString();
    QTest::newRow("password") << u"https://user:secret@kb.example.com/"_s << QString();
}

void GeneratorsTest::sitemapBases()
{
    QFETCH(QString, typed);
    QFETCH(QString, base);
    const std::optional<QUrl> url = sitemapBase(typed);
    QCOMPARE(url.has_value(), !base.isEmpty());
    if (url)
        QCOMPARE(url->toString(QUrl::FullyEncoded), base);
}

void GeneratorsTest::sitemapIsWellFormed()
{
    PublishedPages pages;
    const QDateTime may(QDate(2024, 5, 1), QTime(10, 30), QTimeZone(7200));
    pages.add({u"Caf\u00e9 & <co> 'x' #1 100%.htm"_s, {}, {}, {}, {}, may}, true);
    pages.add({u"1001.htm"_s, {}, {}, {}, {}, {}}, true);
    const QByteArray xml =
        sitemapXml(*sitemapBase(u"https://kb.example.com/a&b"_s), pages.pages(), may);

    QXmlStreamReader reader(xml);
    QStringList locations;
    QStringList dates;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == "urlset"_L1)
            QCOMPARE(reader.namespaceUri(), u"http://www.sitemaps.org/schemas/sitemap/0.9"_s);
        else if (reader.name() == "url"_L1)
            dates.append(QString());
        else if (reader.name() == "loc"_L1)
            locations.append(reader.readElementText());
        else if (reader.name() == "lastmod"_L1)
            dates.last() = reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(locations,
             (QStringList{u"https://kb.example.com/a&b/index.htm"_s,
                          u"https://kb.example.com/a&b/Caf%C3%A9%20%26%20%3Cco%3E%20%27x%27%20%231%"
                          "20100%25.htm"_s,
                          u"https://kb.example.com/a&b/1001.htm"_s}));
    // The ampersand is escaped in the file; dates in UTC, only where known.
    QVERIFY(xml.contains("<loc>https://kb.example.com/a&amp;b/index.htm</loc>"));
    QCOMPARE(dates, (QStringList{u"2024-05-01T08:30:00Z"_s, u"2024-05-01T08:30:00Z"_s, {}}));
}

void GeneratorsTest::siteWithSearchAndSitemap()
{
    const auto run = [](Archive& a, bool options) {
        a.host.categoryList = {{u"Hardware"_s, true}, {u"Kitchen"_s, false}, {u"Network"_s, true}};
        a.host.typeList = all({u"Fix"_s, u"How-to"_s});
        if (options) {
            a.host.opts.search = 1;
            a.host.opts.sitemapBase = u" https://kb.example.com/help desk "_s;
        }
        return a.outline();
    };
    Archive off(siteArticles());
    QVERIFY(run(off, false));
    Archive on(siteArticles());
    QVERIFY(run(on, true));

    // index.htm gains the link under its heading and nothing else; the pages are as they were.
    QCOMPARE(on.lists(), searchPageLink() + off.lists());
    QStringList files = filesBelow(on.dest);
    for (const QString& added : {u"search.htm"_s, u"search-index.js"_s, u"sitemap.xml"_s})
        QVERIFY2(files.removeAll(added) == 1, qPrintable(added));
    QCOMPARE(files, filesBelow(off.dest));
    for (const QString& file : std::as_const(files)) {
        if (file != "index.htm"_L1)
            QVERIFY2(on.bytes(file) == off.bytes(file), qPrintable(file));
    }
    QCOMPARE(on.bytes(u"search.htm"_s).left(15), QByteArray("<!DOCTYPE html>"));

    // Only the published pages, with the text of their bodies: the unselected category is out.
    const QByteArray script = on.bytes(u"search-index.js"_s);
    const qsizetype start = script.indexOf("var lorvoSearchIndex = ");
    const QJsonArray pages =
        QJsonDocument::fromJson(script.mid(start + 23).chopped(2)).object()[u"pages"_s].toArray();
    QStringList indexed;
    for (const QJsonValue& page : pages)
        indexed.append(page[0].toString() + u' ' + page[4].toString());
    QCOMPARE(
        indexed,
        (QStringList{u"Printer%20jam.htm Open the tray & pull the sheet."_s,
                     u"bQuoted%20%26%20%27apos%27b.htm Body of <b>\"Quoted\" & 'apos'</b>"_s,
                     u"A%20mail.htm Body of A mail"_s, u"VPN%20drops.htm Body of VPN drops"_s}));

    const QString sitemap = QString::fromUtf8(on.bytes(u"sitemap.xml"_s));
    const QString base = u"<loc>https://kb.example.com/help%20desk/"_s;
    QVERIFY2(sitemap.contains(base + u"index.htm</loc>"_s), qPrintable(sitemap));
    QVERIFY(sitemap.contains(base + u"bQuoted%20%26%20%27apos%27b.htm</loc>"_s));
    QCOMPARE(sitemap.count(u"<loc>"_s), 5);

    // With no category to show, index.htm still finds the page it links.
    Archive empty(siteArticles());
    empty.host.opts.search = 1;
    QVERIFY(empty.outline());
    QCOMPARE(empty.lists(), searchPageLink());
    QVERIFY(empty.exists(u"search.htm"_s));
    QVERIFY(empty.exists(u"search-index.js"_s));
}

void GeneratorsTest::sitemapBaseRefused()
{
    Archive a(siteArticles());
    a.host.opts.sitemapBase = u"intranet/kb"_s;
    QVERIFY(a.flat());
    const auto messages = a.t.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, sitemapBaseMessage());
    QCOMPARE(a.host.caption, u"Generate"_s);
    QCOMPARE(filesBelow(a.dest), QStringList());
}

void GeneratorsTest::siteDates()
{
    const QDateTime march(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    const QDateTime may(QDate(2024, 5, 2), QTime(9, 15, 30), Qt::UTC);
    const auto dated = [](QJsonObject item, const QDateTime& modified) {
        item.insert(u"modified"_s, modified.toString(Qt::ISODate));
        return item;
    };
    const QJsonArray items{dated(article(u"Old"_s, u"C"_s, u"T"_s), march),
                           dated(article(u"New"_s, u"C"_s, u"T"_s), may),
                           article(u"Undated"_s, u"C"_s, u"T"_s)};
    const auto modified = [](const Archive& a, const QString& name) {
        return QFileInfo(a.dest + u'/' + name).lastModified().toUTC();
    };

    Archive a(items);
    a.host.opts.search = 1;
    a.host.opts.sitemapBase = u"https://kb.example.com/"_s;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    QVERIFY(a.flat());
    // Each page carries its article's time; index.htm and the files made from the pages carry
    // the newest; a page whose article has no time, and the support files, the run's.
    QCOMPARE(modified(a, u"Old.htm"_s), march);
    QCOMPARE(modified(a, u"New.htm"_s), may);
    QVERIFY(modified(a, u"Undated.htm"_s) >= before);
    for (const QString& name :
         {u"index.htm"_s, u"search.htm"_s, u"search-index.js"_s, u"sitemap.xml"_s})
        QCOMPARE(modified(a, name), may);
    QVERIFY(modified(a, u"style.css"_s) >= before);
    const QString sitemap = QString::fromUtf8(a.bytes(u"sitemap.xml"_s));
    QVERIFY2(sitemap.contains(u"<loc>https://kb.example.com/index.htm</loc>\n"
                              "        <lastmod>2024-05-02T09:15:30Z</lastmod>"_s),
             qPrintable(sitemap));
    QVERIFY(sitemap.contains(u"<loc>https://kb.example.com/Old.htm</loc>\n"
                             "        <lastmod>2024-03-01T08:00:00Z</lastmod>"_s));
    QVERIFY(sitemap.contains(u"<loc>https://kb.example.com/Undated.htm</loc>\n    </url>"_s));

    // Both generators, with attachments and without: the time is read with the whole item,
    // wherever the run reads that.
    for (const bool outline : {false, true}) {
        for (const int attachments : {0, 1}) {
            Archive c(items);
            c.host.opts.attachments = attachments;
            c.host.categoryList = {{u"C"_s, true}};
            c.host.typeList = {{u"T"_s, true}};
            QVERIFY(outline ? c.outline() : c.flat());
            QCOMPARE(modified(c, u"Old.htm"_s), march);
            QCOMPARE(modified(c, u"New.htm"_s), may);
        }
    }

    // A page kept from an earlier run is not touched; the new ones get their times.
    Archive b(items);
    b.host.opts.overwrite = 0;
    QFile kept(b.dest + u"/Old.htm"_s);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("earlier");
    kept.flush();
    const QDateTime earlier(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    QVERIFY(kept.setFileTime(earlier, QFileDevice::FileModificationTime));
    kept.close();
    QVERIFY(b.flat());
    QCOMPARE(b.bytes(u"Old.htm"_s), QByteArray("earlier"));
    QCOMPARE(modified(b, u"Old.htm"_s), earlier);
    QCOMPARE(modified(b, u"New.htm"_s), may);
    QCOMPARE(modified(b, u"index.htm"_s), may);

    // A file that is not there has no time to set.
    try {
        b.t.fs.setModificationTime(b.dest + u"/missing.htm"_s, may);
        QFAIL("set the time of a missing file");
    } catch (const lorvo::Error& e) {
        QCOMPARE(e.number(), lorvo::err::FileNotFound);
    }
}

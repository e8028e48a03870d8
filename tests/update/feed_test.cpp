// The version feed reduced to an answer, for this system's tag.
#include "global/app_version.h"
#include "update/handler_update_app.h"

#include <gtest/gtest.h>

namespace {

// 64 lowercase hex digits, the form in which parseFeed() hands a digest back.
const QString sha = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Builds one <os> entry. A null QString leaves its element out, whereas an empty but non-null one
// would write an empty element. Values go in unescaped, so they must not contain markup
// characters. The digest defaults to a good one; pass QString() to leave it out.
QByteArray entry(const QString& os, const QString& version, const QString& build, const QString& package,
                 const QString& url, const QString& digest = sha)
{
    QString text = QStringLiteral("<os>");
    if (!os.isNull())
        text += QStringLiteral("<os_code>%1</os_code>").arg(os);
    if (!version.isNull())
        text += QStringLiteral("<version>%1</version>").arg(version);
    if (!build.isNull())
        text += QStringLiteral("<build>%1</build>").arg(build);
    if (!package.isNull())
        text += QStringLiteral("<package>%1</package>").arg(package);
    if (!url.isNull())
        text += QStringLiteral("<minor_url>%1</minor_url>").arg(url);
    if (!digest.isNull())
        text += QStringLiteral("<sha256>%1</sha256>").arg(digest);
    return (text + QStringLiteral("</os>")).toUtf8();
}

// Wraps the entries, joined by the caller with +, in a root element. Its name can be changed
// because a feed under another root must count as having no entry.
QByteArray feed(const QByteArray& entries, const char* root = "zelvaro")
{
    return QByteArray("<?xml version=\"1.0\"?><") + root + ">" + entries + "</" + root + ">";
}

const QString me = QStringLiteral("OS_LINUX_64");
const QString url = QStringLiteral("https://www.velomar.example/zelvaro_5_2.run");

// The tag error is kept apart from the state because state 0 comes both with and without it: a
// matching entry that lacks its installer address gives 0 and no error text.
struct FeedCase
{
    const char* what;
    QByteArray body;
    int state;
    QString version;
    int build;
    QString url;
    bool tag_error;
};

TEST(Feed, AnswersForThisSystem)
{
    // Every row and the expected error text use this tag, so on a build with another tag the table
    // would say nothing useful.
    ASSERT_EQ(AppVersion::osTag(), me);
    const QString other = QStringLiteral("OS_WIN_64");
    // State 2 is a newer build with the same package, 1 a newer one that is not offered for direct
    // install, 3 one that is not newer, 0 no answer. The rows take 163 as not newer than the
    // running program and 170 as newer, with 18 as its package, so they need new numbers when the
    // program's own pass these. Values gathered from matching entries add up until the entry is
    // complete; an entry for another system met before that clears them and brings the tag error.
    const FeedCase cases[] = {
        {"newer build, same package", feed(entry(me, "5.2.0", "170", "18", url)), 2, "5.2.0", 170, url,
         false},
        {"newer build, other package", feed(entry(me, "5.2.0", "170", "19", url)), 1, "5.2.0", 170, url,
         false},
        {"same build", feed(entry(me, "5.1.28", "163", "18", url)), 3, "5.1.28", 163, url, false},
        {"older build", feed(entry(me, "5.1.0", "150", "18", url)), 3, "5.1.0", 150, url, false},
        {"no digest: only the product page", feed(entry(me, "5.2.0", "170", "18", url, QString())), 1,
         "5.2.0", 170, url, false},
        {"a digest that is none", feed(entry(me, "5.2.0", "170", "18", url, "xyz")), 1, "5.2.0", 170, url,
         false},
        {"plain http installer", feed(entry(me, "5.2.0", "170", "18", "http://www.velomar.example/z.run")), 1,
         "5.2.0", 170, "http://www.velomar.example/z.run", false},
        {"blanks and line breaks removed",
         feed(entry(" OS_LINUX\n_64 ", " 5.2\r\n.0", "170", "18",
                    "https://www.velomar.example/\n  zelvaro_5_2.run")),
         2, "5.2.0", 170, url, false},
        {"another root", feed(entry(me, "5.2.0", "170", "18", url), "other"), 0, QString(), 0, QString(),
         true},
        {"only another system", feed(entry(other, "5.2.0", "170", "18", url)), 0, QString(), 0, QString(),
         true},
        {"no document", "not xml at all", 0, QString(), 0, QString(), true},
        {"matching entry without installer", feed(entry(me, "5.2.0", "170", "18", QString())), 0, QString(),
         0, QString(), false},
        {"the first complete match wins",
         feed(entry(me, "5.2.0", "170", "18", url) + entry(other, "9.9.9", "999", "18", url)), 2, "5.2.0",
         170, url, false},
        {"another system after an incomplete match wipes it",
         feed(entry(me, "5.2.0", "170", "18", QString()) + entry(other, "9.9.9", "999", "18", QString())), 0,
         QString(), 0, QString(), true},
        {"two matching entries combine",
         feed(entry(me, "5.2.0", "170", "18", QString()) + entry(me, QString(), QString(), QString(), url)),
         2, "5.2.0", 170, url, false},
        {"a non-numeric build counts as 0", feed(entry(me, "5.2.0", "soon", "18", url)), 3, "5.2.0", 0, url,
         false},
        {"a comment ends the visit", feed("<!-- first -->" + entry(me, "5.2.0", "170", "18", url)), 0,
         QString(), 0, QString(), true},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const AppUpdateInfo info = HandlerUpdateApp::parseFeed(c.body, me, &error);
        EXPECT_EQ(info.state, c.state);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.build, c.build);
        EXPECT_EQ(info.url, c.url);
        // The package number decides between states 2 and 1 but is not handed back: the answer
        // holds 0 even where the feed says 18 or 19.
        EXPECT_EQ(info.package, 0);
        if (c.tag_error) {
            EXPECT_EQ(error, QStringLiteral("An error occured.\nThe request is not valid.\n\nError code: Tag "
                                            "\"OS_LINUX_64\" not found"));
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
}

// The digest goes in as uppercase and comes out as lowercase, so later users can compare it
// without caring for case. Passing nullptr shows that the error text is optional.
TEST(Feed, KeepsTheDigestOfTheChosenEntry)
{
    const AppUpdateInfo info =
        HandlerUpdateApp::parseFeed(feed(entry(me, "5.2.0", "170", "18", url, sha.toUpper())), me, nullptr);
    EXPECT_EQ(info.state, AppUpdateInfo::same_package);
    EXPECT_EQ(info.sha256, sha);
}

} // namespace

/*
 * Checks the keys that identify an instance, the rewriting of file arguments, and the hand-over of
 * a second start's arguments to the running one. The hand-over tests play both sides in one
 * process: a listening LocalPeer is the running instance, and a held InstanceGuard is another
 * start in the middle of its hand-over. Random keys keep them apart from each other and from a
 * real instance. The arguments arrive by signal, so the receiving side must serve events before it
 * sees them.
 */
#include "captured_messages.h"

#include "common/wait_serving_events.h"

#include "main/startup/handover.h"
#include "main/startup/instance_keys.h"

#include "singleinstance/instance_guard.h"
#include "singleinstance/local_peer.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each call gives a new key, even for the same suffix, so a test must keep the result when two
// sides have to meet on it.
QString uniqueKey(const char* suffix)
{
    return QStringLiteral("com.zelvaro.test.%1.%2")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(suffix));
}

} // namespace

// Organisation and application are lowercased, and the user id at the end keeps the instances of
// different users apart.
TEST(InstanceKeys, NamesOrganisationApplicationAndUser)
{
    const QString user = QStringLiteral("u%1").arg(::getuid());
    EXPECT_EQ(instanceUserTag(), user);
    EXPECT_EQ(instanceKey(QStringLiteral("Velomar"), QStringLiteral("Zelvaro"), QStringLiteral("1")),
              QStringLiteral("com.velomar.zelvaro.1.") + user);
    EXPECT_EQ(instanceKey(QStringLiteral("Velomar"), QStringLiteral("Zelvaro"), QStringLiteral("message")),
              QStringLiteral("com.velomar.zelvaro.message.") + user);
}

// Relative names are resolved against the folder of the start that received them, as the running
// instance may have another one. "../old/./b.orbel" goes up one level from captures and loses its
// "./". The program name, absolute paths and an empty argument stay as they are; the empty one
// must not turn into the folder itself.
TEST(HandoverArguments, RelativeFilesBecomeAbsolute)
{
    struct Case
    {
        QStringList arguments;
        QStringList expected;
    };
    const QString cwd = QStringLiteral("/home/anna/captures");
    const Case cases[] = {
        {{QStringLiteral("zelvaro")}, {QStringLiteral("zelvaro")}},
        {{QStringLiteral("zelvaro"), QStringLiteral("a.orbel")},
         {QStringLiteral("zelvaro"), QStringLiteral("/home/anna/captures/a.orbel")}},
        {{QStringLiteral("zelvaro"), QStringLiteral("../old/./b.orbel"), QStringLiteral("/tmp/c.orbel")},
         {QStringLiteral("zelvaro"), QStringLiteral("/home/anna/old/b.orbel"),
          QStringLiteral("/tmp/c.orbel")}},
        {{QStringLiteral("/usr/bin/zelvaro"), QString()}, {QStringLiteral("/usr/bin/zelvaro"), QString()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(absoluteFileArguments(c.arguments, cwd), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(Handover, SecondStartHandsItsArgumentsOver)
{
    const QString instance_key = uniqueKey("1");
    LocalPeer first;
    // Must listen before the hand-over begins, or there would be nobody to connect to.
    ASSERT_TRUE(first.startListening(instance_key));
    QStringList received;
    QObject::connect(&first, &LocalPeer::anotherInstanceArguments,
                     [&](const QStringList& list) { received = list; });

    CapturedMessages messages;
    const QStringList arguments{QStringLiteral("/usr/bin/zelvaro"), QStringLiteral("/data/a.orbel")};
    EXPECT_EQ(
        handOverToRunningInstance(instance_key, uniqueKey("message"), arguments, test_wait::generous_ms), 0);
    EXPECT_EQ(messages.count(QStringLiteral("debug: Previous instance detected!")), 1);

    // A result of 0 does not mean the slot has run yet, so events are served until the list is
    // filled.
    EXPECT_TRUE(test_wait::until_serving_events([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, arguments);
}

// Two different causes lead to the same exit code, so only the logged warning tells them apart.
TEST(Handover, FailureIsANonZeroExitWithItsReason)
{
    CapturedMessages messages;
    // Nobody listens.
    EXPECT_EQ(
        handOverToRunningInstance(uniqueKey("1"), uniqueKey("message"), {QStringLiteral("zelvaro")}, 500),
        exit_code_handover_failed);
    // The search stops at the colon, so the reason that follows it can vary without failing the
    // test.
    EXPECT_EQ(messages.count(
                  QStringLiteral("warning: The arguments could not be handed to the running instance: ")),
              1);

    // Another second start is handing over at this moment.
    const QString message_key = uniqueKey("message");
    // Holding the guard on the message key blocks the hand-over; the instance key is new and plays
    // no part in this refusal.
    InstanceGuard busy(message_key);
    ASSERT_TRUE(busy.tryToRun());
    EXPECT_EQ(handOverToRunningInstance(uniqueKey("1"), message_key, {QStringLiteral("zelvaro")}, 500),
              exit_code_handover_failed);
    EXPECT_EQ(
        messages.count(QStringLiteral("warning: Another start is handing its arguments over at this moment")),
        1);
}

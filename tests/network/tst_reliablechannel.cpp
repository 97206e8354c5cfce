// The reliable channel of one peer as data: numbering, the sent list, the
// verdicts on numbered arrivals, resend requests and the stored message.

#include "network/ReliableChannel.h"

#include <QTest>

namespace {

QList<int> numbersOf(const QList<ConnectionMessage> &messages)
{
    QList<int> numbers;
    for (const ConnectionMessage &message : messages)
        numbers.append(message.getNumber());
    return numbers;
}

QList<int> range(int first, int last)
{
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.append(n);
    return numbers;
}

} // namespace

Q_DECLARE_METATYPE(ReliableChannel::Arrival)

class TestReliableChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Numbered messages take the next send number and the last twenty are
    // kept; unnumbered ones touch nothing.
    void sendingNumbersAndKeeps()
    {
        ReliableChannel channel(nullptr);
        QCOMPARE(channel.outgoing(false, QStringLiteral("SMVE"), QStringLiteral("x")),
                 ConnectionMessage(QStringLiteral("SMVE"), QStringLiteral("x"), -1));
        for (int i = 1; i <= 25; ++i) {
            const ConnectionMessage sent =
                channel.outgoing(true, QStringLiteral("SMSG"), QString::number(i));
            QCOMPARE(sent.getNumber(), i);
        }
        QCOMPARE(channel.getSendSequence(), 25);
        QCOMPARE(numbersOf(channel.sentList()), range(6, 25));
        QCOMPARE(channel.sentList().first().getData(), QStringLiteral("6"));
        QCOMPARE(channel.getReceiveSequence(), 0);
    }

    // Receive counter 5 (the send counter does not matter): 6 is taken, 5
    // and 3 were counted, 8 leaves a gap to ask for, 27 is beyond what a
    // resend can fill; 7 and 8 then follow in order.
    void arrivals_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QList<ReliableChannel::Arrival>>("verdicts");
        QTest::addColumn<int>("counter");
        using A = ReliableChannel::Arrival;
        QTest::newRow("in order and not")
            << QList<int>{6, 5, 3, 8, 27, 7, 8, 28, 29}
            << QList<A>{A::Accepted, A::Duplicate, A::Duplicate, A::Gap,        A::TooFarAhead,
                        A::Accepted, A::Accepted,  A::Gap,       A::TooFarAhead}
            << 8;
        QTest::newRow("hostile numbers")
            << QList<int>{int(0x80000000), 0x7fffffff, 6}
            << QList<A>{A::Duplicate, A::TooFarAhead, A::Accepted} << 6;
    }

    void arrivals()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QList<ReliableChannel::Arrival>, verdicts);
        QFETCH(int, counter);
        ReliableChannel channel(nullptr);
        for (int i = 0; i < 5; ++i)
            channel.incReceiveSequence();
        for (int i = 0; i < 12; ++i)
            channel.incSendSequence();
        for (int i = 0; i < numbers.size(); ++i)
            QVERIFY2(channel.receive(numbers.at(i)) == verdicts.at(i),
                     qPrintable(QString::number(numbers.at(i))));
        QCOMPARE(channel.getReceiveSequence(), counter);
        QCOMPARE(channel.getSendSequence(), 12);
    }

    // A request for everything after n: the last messages, oldest first,
    // with their first numbers; packet loss when they are no longer kept.
    void resendRequests_data()
    {
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("request");
        QTest::addColumn<QList<int>>("resent");
        QTest::addColumn<bool>("packetLoss");

        QTest::newRow("last three") << 20 << 17 << QList<int>{18, 19, 20} << false;
        QTest::newRow("nothing missing") << 20 << 20 << QList<int>{} << false;
        QTest::newRow("ahead of us") << 20 << 23 << QList<int>{} << false;
        QTest::newRow("all twenty") << 25 << 5 << range(6, 25) << false;
        QTest::newRow("beyond twenty") << 25 << 0 << QList<int>{} << true;
        QTest::newRow("beyond the list") << 4 << -1 << QList<int>{} << true;
        QTest::newRow("hostile number") << 4 << int(0x80000000) << QList<int>{} << true;
    }

    void resendRequests()
    {
        QFETCH(int, sends);
        QFETCH(int, request);
        QFETCH(QList<int>, resent);
        QFETCH(bool, packetLoss);
        ReliableChannel channel(nullptr);
        for (int i = 0; i < sends; ++i)
            channel.outgoing(true, QStringLiteral("SMSG"), QString::number(i + 1));
        const ReliableChannel::Resend resend = channel.resendAfter(request);
        QCOMPARE(resend.packetLoss, packetLoss);
        QCOMPARE(numbersOf(resend.messages), resent);
        QCOMPARE(channel.getSendSequence(), sends);
    }

    // Six repeats in the life of the peer, shared by every stored message:
    // one that has made four has two left for the next.
    void storedMessagesShareSixRepeats_data()
    {
        QTest::addColumn<int>("madeBefore");
        QTest::addColumn<int>("repeats");
        QTest::newRow("fresh") << 0 << 6;
        QTest::newRow("after four") << 4 << 2;
    }

    void storedMessagesShareSixRepeats()
    {
        QFETCH(int, madeBefore);
        QFETCH(int, repeats);
        ReliableChannel channel(nullptr);
        QCOMPARE(channel.expire(), ReliableChannel::Expiry::Idle);
        for (int i = 0; i < madeBefore; ++i)
            channel.incResendCount();
        const ConnectionMessage hello(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 "), -1);
        channel.store(hello, 250);
        QVERIFY(channel.getResendTimer()->isActive());
        QCOMPARE(channel.getResendTimer()->interval(), 250);
        QCOMPARE(channel.getLastMessage(), hello);
        int made = 0;
        while (channel.expire() == ReliableChannel::Expiry::Retransmit)
            ++made;
        QCOMPARE(made, repeats);
        QCOMPARE(channel.expire(), ReliableChannel::Expiry::GiveUp);
    }
};

QTEST_GUILESS_MAIN(TestReliableChannel)
#include "tst_reliablechannel.moc"

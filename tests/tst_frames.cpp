/*
 * Checks the byte layout of the link frames: the seven-byte handshake header and how
 * checkHandshake judges a reply, the 217-byte data frame that dataFrame builds for one page of ten
 * program rows, and decodeFrame, which reads such a frame back into a table. A data frame is a
 * seven-byte header with the page index at byte 3, followed by ten-byte slices with one byte per
 * row of the page. markedTable gives every cell a value derived from its row and column, so a byte
 * placed at the wrong offset shows up as a wrong value. The round trip and the reject cases
 * together require decodeFrame to fill the page's rows on success and to leave the table unchanged
 * on any failure.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "link/frames.h"

using namespace timer;

namespace {

// A table where every byte tells where it belongs: column c of row r holds
// (c * 13 + r) & 0xFF, LoopCount 1000 + r, InputTypes entry r holds r % 4.
ProgramTable markedTable()
{
    // Each cell gets a value derived from its position, for example (2 * 13 + 3) & 0xFF = 29 for
    // row 3 of column 2; LoopCount is skipped in the inner loop because its value is set
    // separately below.
    ProgramTable t;
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            if (c != LoopCount) t.set(Column(c), r, (c * 13 + r) & 0xFF);
        // 1000 + r does not fit in a byte, so it is split across two slices; row 23 gives 1023,
        // which is low byte 0xFF and high byte 0x03.
        t.set(LoopCount, r, 1000 + r);
        t.setInputType(r, uint8_t(r % 4));
    }
    return t;
}

}  // namespace

class TestFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handshakeBytes();
    void frameHeader();
    void sliceOffsets_data();
    void sliceOffsets();
    void loopCountOnLine_data();
    void loopCountOnLine();
    void clockLineFields();
    void decodeRoundTrip();
    void decodeRejects_data();
    void decodeRejects();
};

void TestFrames::handshakeBytes()
{
    // checkHandshake returns an empty string for a reply it accepts and a message for any other
    // reply.
    QCOMPARE(frames::handshakeHeader(), QByteArray::fromHex("010A053F080E10"));
    // A reply made of the header twice, fourteen bytes, is accepted.
    QCOMPARE(frames::checkHandshake(QByteArray::fromHex("010A053F080E10010A053F080E10")),
             QString());
    // A single copy of the header is refused.
    QVERIFY(!frames::checkHandshake(QByteArray::fromHex("010A053F080E10")).isEmpty());
    // The fourth byte of the second copy changes from 0x3F to 0x00 while the length stays at
    // fourteen, so the bytes themselves are compared, not only the length.
    QVERIFY(!frames::checkHandshake(QByteArray::fromHex("010A053F080E10010A0500080E10")).isEmpty());
}

void TestFrames::frameHeader()
{
    const ProgramTable t = markedTable();
    for (int p = 0; p < PageCount; ++p) {
        const QByteArray frame = frames::dataFrame(t, p);
        // Seven header bytes plus 21 slices of ten bytes, at offsets 7 to 207, give 217.
        QCOMPARE(frame.size(), 217);
        // Only byte 3 differs from page to page, because it carries the page index.
        QCOMPARE(frame.left(7),
                 QByteArray::fromHex("010A05") + char(p) + QByteArray::fromHex("08D910"));
    }
    QCOMPARE(frames::DownloadSize, 1316);
}

// Where each column's ten bytes sit in a frame, and what they hold.
void TestFrames::sliceOffsets_data()
{
    // Offsets step by ten from 7 in the frame's own order, which places InputTypes at 177 between
    // OutTenMs and OutputPort, and places LoopCount's low bytes at 67 and its high bytes at 77.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("column");  // -1 LoopCount low, -2 high, -3 InputTypes
    QTest::newRow("PowerOnStart") << 7 << int(PowerOnStart);
    QTest::newRow("Input1") << 17 << int(Input1);
    QTest::newRow("Input2") << 27 << int(Input2);
    QTest::newRow("Logic") << 37 << int(Logic);
    QTest::newRow("StopSource") << 47 << int(StopSource);
    QTest::newRow("WorkMode") << 57 << int(WorkMode);
    QTest::newRow("LoopCount low") << 67 << -1;
    QTest::newRow("LoopCount high") << 77 << -2;
    QTest::newRow("StartRow") << 87 << int(StartRow);
    QTest::newRow("DelayHour") << 97 << int(DelayHour);
    QTest::newRow("DelayMin") << 107 << int(DelayMin);
    QTest::newRow("DelaySec") << 117 << int(DelaySec);
    QTest::newRow("DelayTenMs") << 127 << int(DelayTenMs);
    QTest::newRow("OutHour") << 137 << int(OutHour);
    QTest::newRow("OutMin") << 147 << int(OutMin);
    QTest::newRow("OutSec") << 157 << int(OutSec);
    QTest::newRow("OutTenMs") << 167 << int(OutTenMs);
    QTest::newRow("InputTypes") << 177 << -3;
    QTest::newRow("OutputPort") << 187 << int(OutputPort);
    QTest::newRow("AbortRow") << 197 << int(AbortRow);
    QTest::newRow("TriggerRow") << 207 << int(TriggerRow);
}

void TestFrames::sliceOffsets()
{
    QFETCH(int, offset);
    QFETCH(int, column);
    const ProgramTable t = markedTable();
    for (int p = 0; p < PageCount; ++p) {
        const QByteArray frame = frames::dataFrame(t, p);
        for (int i = 0; i < 10; ++i) {
            // Row r of page p sits at slot i = r - p * 10; for example, row 23 is page 2, slot 3.
            const int r = p * 10 + i;
            int expected = 0;
            switch (column) {
                case -1:
                    expected = (1000 + r) & 0xFF;
                    break;
                case -2:
                    expected = (1000 + r) >> 8;
                    break;
                case -3:
                    expected = r % 4;
                    break;
                default:
                    expected = (column * 13 + r) & 0xFF;
            }
            // The cast to uint8_t is needed because char may be signed, and without it a byte such
            // as 0xE8 would compare as a negative number.
            QCOMPARE(int(uint8_t(frame[offset + i])), expected);
        }
    }
}

void TestFrames::loopCountOnLine_data()
{
    QTest::addColumn<int>("loopCount");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // Counts outside 0..65535 are clamped, not wrapped: 65536 would wrap to 0x00 0x00 but goes out
    // as 0xFF 0xFF, and a negative count goes out as zeros.
    QTest::newRow("start-up value") << 1 << 1 << 0;
    // 1000 is 0x03E8, so the low slice holds 0xE8 and the high slice holds 0x03.
    QTest::newRow("1000") << 1000 << 0xE8 << 0x03;
    QTest::newRow("largest") << 65535 << 0xFF << 0xFF;
    QTest::newRow("one above the largest") << 65536 << 0xFF << 0xFF;
    QTest::newRow("far above") << 1000000 << 0xFF << 0xFF;
    QTest::newRow("negative") << -5 << 0 << 0;
}

void TestFrames::loopCountOnLine()
{
    QFETCH(int, loopCount);
    QFETCH(int, low);
    QFETCH(int, high);
    ProgramTable t;
    t.set(LoopCount, 23, loopCount);  // page 2, slot 3
    const QByteArray frame = frames::dataFrame(t, 2);
    // Row 23 is slot 3 of page 2, so its low byte is at 67 + 3 and its high byte is at 77 + 3.
    QCOMPARE(int(uint8_t(frame[67 + 3])), low);
    QCOMPARE(int(uint8_t(frame[77 + 3])), high);
}

void TestFrames::clockLineFields()
{
    // L60's clock (hours, minutes, seconds in its delay fields) is the last
    // byte of page 5's DelayHour, DelayMin and DelaySec slices.
    ProgramTable t;
    // Row 59 is slot 9 of page 5, so its hour, minute and second bytes land at 97 + 9, 107 + 9 and
    // 117 + 9.
    t.set(WorkMode, 59, ModeClock);
    t.set(DelayHour, 59, 23);
    t.set(DelayMin, 59, 45);
    t.set(DelaySec, 59, 7);
    const QByteArray frame = frames::dataFrame(t, 5);
    QCOMPARE(int(uint8_t(frame[106])), 23);
    QCOMPARE(int(uint8_t(frame[116])), 45);
    QCOMPARE(int(uint8_t(frame[126])), 7);
}

void TestFrames::decodeRoundTrip()
{
    // The fixed seed keeps the random table the same on every run, so any failure can be
    // reproduced.
    QRandomGenerator random(5);
    ProgramTable sent;
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            sent.set(Column(c), r, c == LoopCount ? random.bounded(65536) : random.bounded(256));
        // Input types take any byte value here, beyond the 0..3 used by markedTable.
        sent.setInputType(r, uint8_t(random.bounded(256)));
    }
    ProgramTable received;
    for (int p = 0; p < PageCount; ++p)
        QCOMPARE(frames::decodeFrame(frames::dataFrame(sent, p), p, received), QString());
    // The tables only match once all pages have been decoded.
    QCOMPARE(received, sent);
}

void TestFrames::decodeRejects_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("expectedPage");
    const QByteArray good = frames::dataFrame(markedTable(), 2);
    QByteArray badFixed = good;
    // Byte 4 is 0x08 in every good header.
    badFixed[4] = 0x09;
    QByteArray badLength = good;
    // Byte 5 changes from 0xD9 to 0xD8 while the frame keeps its full length.
    badLength[5] = char(0xD8);
    QTest::newRow("one byte short") << good.left(216) << 2;
    QTest::newRow("one byte long") << good + 'x' << 2;
    // A good frame for page 2 is checked against page 3, and it must fail because byte 3 names the
    // page.
    QTest::newRow("another block") << good << 3;
    QTest::newRow("wrong fixed byte") << badFixed << 2;
    QTest::newRow("wrong length byte") << badLength << 2;
}

void TestFrames::decodeRejects()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, expectedPage);
    ProgramTable t;
    QVERIFY(!frames::decodeFrame(frame, expectedPage, t).isEmpty());
    // A refused frame writes nothing, so the table still equals a default-constructed one.
    QCOMPARE(t, ProgramTable());  // left untouched
}

// No widgets are built here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"

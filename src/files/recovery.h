#pragma once
// The recovery copy of unsaved work.
//
// While the operator has work that is not stored in any settings file, the
// main window keeps a copy of it on disk, so that a crash, a killed process or
// a power cut costs nothing: the next start offers the copy back.
//
// The copy is a settings file with five more lines (plain text, CR LF after
// every line, scrambled in one piece at SettingsFileDepth):
//   lines 1..1201  the table and the port, exactly as a settings file;
//   line 1202      the page shown (CurPage, 0..5);
//   line 1203      the current line within the page (CurSlot, 0..9);
//   line 1204      the absolute line index of the last line command (CurRow);
//   line 1205      the settings file the work was last opened from or saved
//                  to, as UTF-8 with every byte outside A-Z a-z 0-9 - . _ ~
//                  written %XX (empty when there is none);
//   line 1206      a 16-bit checksum of the text of lines 1..1205.
// A copy of five lines less the file line (the checksum on line 1205), as
// earlier versions wrote it, reads back with no file.
// A settings reader ignores the lines after 1201, so the copy also opens as an
// ordinary settings file. The checksum finds a copy that was cut short or
// changed; such a copy is never loaded, not even in part.
//
// The copy lives in the user's own application data folder, one file per
// computer (a home folder shared by several computers holds one copy each),
// and it is always replaced whole: written next to its place and renamed. The
// folder must be this user's alone (files/privatefolder.h) and the copy is
// never read or written through a link; anything else turns the keeping off.
// The single-instance lock lives in the same folder, so that a copy a running
// window keeps is never offered to, replaced or removed by another start.
//
// Nothing here knows about windows: RecoveryStore reads and writes the file,
// RecoveryKeeper decides when to write it and when to remove it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "files/savedwork.h"
#include "files/settingsfile.h"
#include "table/programtable.h"

namespace timer {

// Everything a recovery copy gives back.
struct RecoverySnapshot {
    ProgramTable table;                     // the visible page stored into it
    QString port = QStringLiteral("COM1");  // the port list's text
    int page = 0;                           // CurPage
    int slot = 0;                           // CurSlot
    int row = 0;                            // CurRow
    QString file;  // the settings file last opened or saved; empty when none
};

constexpr int RecoveryLineCount = SettingsLineCount + 5;  // 1206

// The plain text of a copy (not scrambled), and its stored form.
QByteArray recoveryPlainText(const RecoverySnapshot &snapshot);
QByteArray recoveryFileContent(const RecoverySnapshot &snapshot);

// Reads a stored copy whole. On success *snapshot is written and the result is
// empty; otherwise *snapshot is untouched and the result says what is wrong,
// in the program's words.
QString readRecoveryContent(const QByteArray &stored, RecoverySnapshot *snapshot);

class RecoveryStore {
public:
    // The copy lives in `folder`; an empty folder means the user's own
    // application data folder (defaultFolder()), looked up when first needed.
    explicit RecoveryStore(const QString &folder = QString());

    static QString defaultFolder();
    // "recovery-<computer name>.bin".
    static QString fileNameForThisComputer();
    // The computer's host name, with anything but letters, digits, '-', '_'
    // and '.' as '_'.
    static QString computerName();

    QString folder() const;
    QString filePath() const;

    // Replaces the copy with this snapshot, atomically. On failure the old
    // copy, if any, is left as it was and errorString() says why.
    [[nodiscard]] bool write(const RecoverySnapshot &snapshot);
    QString errorString() const { return m_errorString; }

    // Removes the copy; true when there is none afterwards.
    bool remove();

    // Removes what a write cut short by a kill or a power cut left beside the
    // copy (its temporary files). Only the one instance that keeps the copy
    // calls it, before it keeps any. Returns how many were removed.
    int removeLeftovers();

    struct Found {
        enum Kind { None, Good, Damaged };
        Kind kind = None;
        RecoverySnapshot snapshot;  // when Good
        QDateTime written;          // when the copy was last written
        QString problem;            // when Damaged: why, in the program's words
        QByteArray fingerprint;     // of the stored bytes, when they could be read
    };
    // Looks for a copy. Without one this costs a single look at the folder.
    Found read() const;

    // The operator does not want the copy back: it is removed (a read-only
    // one too), or, where it cannot be, marked so that it is never offered
    // again. False when neither could be done.
    bool decline(const Found &found);

    // Moves a damaged copy out of the way, keeping it next to its place under
    // a name that says so. Returns the new path, or an empty string when the
    // copy could only be removed (or not even that).
    QString setAside();

private:
    QString declinedMarkPath() const;
    static QByteArray fingerprint(const QByteArray &stored);
    bool wasDeclined(const QByteArray &fingerprint) const;
    void forgetDeclined();

    mutable QString m_folder;
    QString m_errorString;
};

// When the copy is written and when it goes.
//
// The work counts as unsaved while the Modified flag is set or the table and
// the port differ from what was last saved, opened or cleared (or from the
// start-up state): the rule of files/savedwork.h. A snapshot is written only when it differs from
// the one written last, so idle ticks cost a comparison and nothing on disk. The first failure to
// write turns the keeping off for the rest of the run.
class RecoveryKeeper {
public:
    enum Outcome { Nothing, Written, Removed, Failed };

    // `store` may be null: the keeper then never does anything.
    explicit RecoveryKeeper(RecoveryStore *store = nullptr) : m_store(store) {}

    // Starts keeping. `clean` is the state that needs no copy. `onDisk` is the
    // plain text of a copy already in place for this state (a copy taken
    // back), empty when there is none.
    void begin(const RecoverySnapshot &clean, const QByteArray &onDisk = QByteArray());
    bool active() const { return m_store && m_begun && !m_failed; }

    // A save, an open or a clear: this state is clean and the copy goes.
    void markClean(const RecoverySnapshot &clean);
    // A tick: writes, keeps or removes the copy.
    Outcome update(const RecoverySnapshot &current, bool modified);
    // The program ends cleanly: the copy goes and keeping stops.
    void end();

    // Why the keeping stopped (empty while it runs).
    QString failure() const { return m_failure; }

private:
    RecoveryStore *m_store = nullptr;
    bool m_begun = false;
    bool m_failed = false;
    QString m_failure;
    SavedWork m_clean;     // table and port of the clean state
    QByteArray m_written;  // plain text of the copy on disk; empty when none
};

}  // namespace timer

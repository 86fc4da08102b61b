// Whether the desktop starts the program at login: autostart entries in a user's and a system's
// folder, made by the test, read as a desktop would read them.

#include "autostart.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

// An entry: the folder it is in ("user" or "system"), its file name and its text. "PROGRAM" in
// the text stands for the program's path, "LINK" for a link to it.
struct Entry
{
    QString folder, name, text;
};
using Entries = std::vector<Entry>;
// Lets a QVariant carry the vector, which QTest::addColumn and QFETCH need for the entries column.
Q_DECLARE_METATYPE(Entries)

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the entries to write, the running desktop's name and the expected answer. An
    // empty desktop means that the list of desktops stays empty.
    void anEntryThatStartsTheProgram_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("starts");
        // Puts the text under a [Desktop Entry] heading in the user's perikam.desktop. Rows that
        // need another folder, file name or several files spell out their Entries instead.
        const auto entry = [](const char *text) {
            return Entries{{"user", "perikam.desktop", QString("[Desktop Entry]\n") + text}};
        };
        QTest::newRow("its path") << entry("Exec=PROGRAM\n") << "" << true;
        QTest::newRow("its name, found on PATH") << entry("Exec=perikam\n") << "" << true;
        QTest::newRow("quoted, with arguments")
            << entry("Exec=\"PROGRAM\" --sm-client-id x\n") << "" << true;
        QTest::newRow("a link to it") << entry("Exec=LINK\n") << "" << true;
        QTest::newRow("another program") << entry("Exec=/bin/true\n") << "" << false;
        // The test's own bin folder comes first but holds no file called true, so the search goes
        // on to the system's folders and ends at a different program.
        QTest::newRow("a name PATH finds elsewhere first") << entry("Exec=true\n") << "" << false;
        QTest::newRow("hidden") << entry("Exec=PROGRAM\nHidden=true\n") << "" << false;
        QTest::newRow("disabled in GNOME's way")
            << entry("Exec=PROGRAM\nX-GNOME-Autostart-enabled=false\n") << "" << false;
        // XFCE is second in the list, so a match against the first name alone would fail here.
        QTest::newRow("only on this desktop")
            << entry("Exec=PROGRAM\nOnlyShowIn=MATE;XFCE;\n") << "XFCE" << true;
        QTest::newRow("only on another desktop")
            << entry("Exec=PROGRAM\nOnlyShowIn=MATE;\n") << "XFCE" << false;
        QTest::newRow("not on this desktop")
            << entry("Exec=PROGRAM\nNotShowIn=XFCE;\n") << "XFCE" << false;
        QTest::newRow("not on another desktop")
            << entry("Exec=PROGRAM\nNotShowIn=KDE;\n") << "XFCE" << true;
        // The program's path does occur on an Exec line, but under a later heading. Reading past
        // the end of [Desktop Entry] would turn the answer to true.
        QTest::newRow("an action's command, not the entry's")
            << entry("Exec=/bin/true\n[Desktop Action again]\nExec=PROGRAM\n") << "" << false;
        // The text is one that would start the program; the .txt suffix alone makes the
        // difference.
        QTest::newRow("a file that is not an entry")
            << Entries{{"user", "perikam.txt", "[Desktop Entry]\nExec=PROGRAM\n"}} << "" << false;
        QTest::newRow("the system's entry")
            << Entries{{"system", "perikam.desktop", "[Desktop Entry]\nExec=PROGRAM\n"}} << ""
            << true;
        // Both files name the program, so false can only come from the user's file replacing the
        // system's one of the same name.
        QTest::newRow("the system's entry, hidden by the user's of that name")
            << Entries{{"system", "perikam.desktop", "[Desktop Entry]\nExec=PROGRAM\n"},
                   {"user", "perikam.desktop", "[Desktop Entry]\nExec=PROGRAM\nHidden=true\n"}}
            << "" << false;
        // The loop that writes entries also creates the folders, so in this row neither autostart
        // folder exists.
        QTest::newRow("no entry at all") << Entries{} << "" << false;
    }

    void anEntryThatStartsTheProgram()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, desktop);
        QFETCH(bool, starts);
        // Removes the whole tree when it goes out of scope, also when a failed check returns
        // early.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fs::path top = dir.path().toStdString();
        const fs::path bin = top / "bin", program = bin / "perikam", link = top / "link";
        fs::create_directories(bin);
        // The temporary stream closes the file at the end of the statement, before its permissions
        // change.
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_all);
        fs::create_symlink(program, link);
        // Everything the answer depends on is passed in, so the real user's entries stay out of
        // it. The test's bin precedes the system's folders, so that the bare name perikam leads to
        // the stub made above.
        platform::AutostartPlaces places{(top / "user").string(), {(top / "system").string()},
            {bin.string(), "/usr/bin", "/bin"}, {}};
        if (!desktop.isEmpty())
            places.desktops = {desktop.toStdString()};
        for (const Entry &entry : entries) {
            const fs::path folder = top / entry.folder.toStdString() / "autostart";
            fs::create_directories(folder);
            // A copy, because QString::replace changes the string in place and the entry is const.
            QString text = entry.text;
            std::ofstream(folder / entry.name.toStdString())
                << text.replace("PROGRAM", QString::fromStdString(program.string()))
                       .replace("LINK", QString::fromStdString(link.string()))
                       .toStdString();
        }
        QCOMPARE(platform::startsAtLogin(program.string(), places), starts);
    }

    // The user's folder of autostart entries is in their configuration folder, by the XDG rule
    // the position file follows too.
    void theUsersFolderFollowsTheXdgRule_data()
    {
        QTest::addColumn<QByteArray>("configHome"); // empty: unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected"); // "PASSWD" stands for the password database's home
        QTest::newRow("an absolute XDG_CONFIG_HOME")
            << QByteArray("/x/conf") << QByteArray("/h") << "/x/conf";
        QTest::newRow("a relative XDG_CONFIG_HOME")
            << QByteArray("conf") << QByteArray("/h") << "/h/.config";
        QTest::newRow("none, an absolute HOME") << QByteArray() << QByteArray("/h") << "/h/.config";
        // With neither variable usable, the home folder has to come from the password database.
        QTest::newRow("none, a relative HOME")
            << QByteArray() << QByteArray("h") << "PASSWD/.config";
    }

    void theUsersFolderFollowsTheXdgRule()
    {
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        // The environment belongs to the whole process, so the old values are kept to be put back
        // below.
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
        // An unset variable and one set to nothing both read as empty, so this flag decides
        // between setting and unsetting it again.
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        qputenv("HOME", home);
        // Only stored here: the checks wait until the environment is restored, since a failing one
        // returns at once and would leave the changed values behind.
        const std::string found = platform::autostartPlacesFromEnvironment().configHome;
        hadConfig ? qputenv("XDG_CONFIG_HOME", savedConfig) : qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", savedHome);
        const passwd *user = ::getpwuid(::getuid());
        QVERIFY(user && user->pw_dir);
        QString want = expected;
        want.replace("PASSWD", user->pw_dir);
        // A home of / makes the wanted path //.config, which becomes /.config here.
        if (want.startsWith("//"))
            want.remove(0, 1); // root's home is /
        QCOMPARE(QString::fromStdString(found), want);
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"

/*
 * Points the process's PATH at a temporary folder and names a file in an environment variable, so
 * that an editor started by the tested code is the recorder, whose arguments are read back from
 * that file. Both variables belong to the whole process, so the object has to outlive the starts
 * it is meant to catch. Call forget() between two starts that are read separately.
 */
#pragma once

// An outside editor that records its arguments: as the "code" command on a
// PATH of the test's own, or as the program the settings name.

#include "common/built_file.h"
#include "common/wait_serving_events.h"
#include "global/app_settings.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace wizard_test {

class editor_environment
{
public:
    explicit editor_environment(const QString& data_folder)
        : saved_path(qgetenv("PATH")), recorded(data_folder + QStringLiteral("/recorded.txt"))
    {
        qputenv("ZELVARO_RECORDED_ARGUMENTS", recorded.toLocal8Bit());
        // Replaces PATH instead of extending it, so a code command installed on the machine is not
        // found. The old value was already saved in the initializer list.
        qputenv("PATH", bin.path().toLocal8Bit());
    }
    ~editor_environment()
    {
        qputenv("PATH", saved_path);
        qunsetenv("ZELVARO_RECORDED_ARGUMENTS");
    }
    editor_environment(const editor_environment&) = delete;
    editor_environment& operator=(const editor_environment&) = delete;

    static QString recorder() { return builtFile(ZELVARO_ARGUMENT_RECORDER); }

    void remove_code_command() { QFile::remove(bin.path() + QStringLiteral("/code")); }
    bool install_code_command()
    {
        const QString code = bin.path() + QStringLiteral("/code");
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(code);
        return QFile::copy(recorder(), code) &&
               QFile::setPermissions(code, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    }

    static void set_editor(AppSettings& settings, bool ask, bool use_code, const QString& path)
    {
        // Starts from the stored set, so any other field keeps its value.
        ScriptEditorSet set = settings.getScriptEditorSet();
        set.ask_atom_at_launch = ask;
        set.use_atom_as_editor = use_code;
        set.editor_path = path;
        settings.setScriptEditorSet(set);
    }

    // The arguments of the one recorded start, once it has written them.
    QStringList recorded_arguments() const
    {
        QStringList lines;
        const bool written = test_wait::until_serving_events([&] {
            QFile file(recorded);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // The file may be read half written, so it counts only once the end line is there:
            // "a\n--end--\n" splits into a, --end-- and an empty string, and a alone is returned.
            lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
            return lines.contains(QStringLiteral("--end--"));
        });
        if (!written)
            return {};
        return lines.mid(0, lines.indexOf(QStringLiteral("--end--")));
    }
    // True as soon as the file exists, without waiting for its end line.
    bool started_anything() const { return QFile::exists(recorded); }
    void forget() const { QFile::remove(recorded); }

private:
    QTemporaryDir bin;
    QByteArray saved_path;
    QString recorded;
};

} // namespace wizard_test

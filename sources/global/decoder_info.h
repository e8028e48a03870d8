#pragma once

#include <QMetaType>
#include <QString>

// One protocol script as the script-library handlers and dialogs see it.
struct DecoderInfo
{
    enum State : qint32 {
        NotOnline = 0,
        NeedUpdate = 2,
        UpToDate = 4,
        NewOnline = 256,
        NotChecked = 512,
    };

    QString name;
    QString version; // installed version
    QString author;
    QString path; // file name inside the user's script folder
    QString url;
    QString onlineVersion;
    QString releaseNotes;
    qint32 state = NotChecked;
    // NeedUpdate only: the installed file is not what the application put
    // there (a download or a built-in script), so the update is not ticked
    // for the user. Not part of the comparison.
    bool changedByUser = false;

    bool operator==(const DecoderInfo& other) const
    {
        return name == other.name && version == other.version && author == other.author &&
               path == other.path && url == other.url && onlineVersion == other.onlineVersion &&
               releaseNotes == other.releaseNotes && state == other.state;
    }
    bool operator!=(const DecoderInfo& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DecoderInfo)

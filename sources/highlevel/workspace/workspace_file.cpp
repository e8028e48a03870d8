// Saving, loading and duplicating a workspace: the container of the
// workspace file around the device, UI and views sections.

#include "highlevel/workspace/workspace_file.h"

#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "highlevel/workspace/workspace_pipe.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_ui_file.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/exception.h"
#include "vel_cpp/utils/stream_operators.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

// What a duplicate holds between its writer and its reader.
constexpr std::size_t duplicate_pipe_bytes = std::size_t{4} << 20;

bool has_file_suffix(const Workspace* workspace, const QString& path)
{
    if (path.isEmpty()) {
        qDebug() << workspace << "path is empty! ";
        return false;
    }
    if (!path.endsWith(workspace_file::suffix)) {
        qDebug() << workspace << QFileInfo(path).completeSuffix();
        qDebug() << workspace << "This is not an .orbel file!";
        return false;
    }
    return true;
}

// The file's name without the suffix, as the tab shows it.
QString file_base_name(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    name.remove(workspace_file::suffix);
    return name;
}

} // namespace

void Workspace::write_file(QDataStream& stream, const QString& name) const
{
    stream << workspace_file::magic << workspace_file::container_version << workspace_file::highlevel_key
           << workspace_file::version_3_0;
    stream << get_device()->get_serial_number();
    stream << *_device << *_ui << *_views;
    stream << name;
}

QByteArray Workspace::display_sections() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << *_ui << *_views;
    return bytes;
}

void Workspace::change_display(const std::function<void()>& change)
{
    // Already modified, it has nothing to mark: a drag or typing that calls
    // this on every step serialises the sections only until the first change.
    if (_ui == nullptr || _views == nullptr || !get_file_info().saved) {
        change();
        return;
    }
    const QByteArray before = display_sections();
    change();
    if (display_sections() != before) {
        set_modified(true);
    }
}

QDataStream& operator<<(QDataStream& stream, const Workspace& workspace)
{
    workspace.write_file(stream, workspace.get_file_info().name);
    return stream;
}

QDataStream& Workspace::loadFromStream(QDataStream& stream, bool& ok)
{
    if (_device != nullptr) {
        // Only a bare workspace is filled: the parts are built once.
        qDebug() << this << "already holds a workspace";
        ok = false;
        return stream;
    }
    return read_container(stream, ok, nullptr);
}

QDataStream& Workspace::read_container(QDataStream& stream, bool& ok, QStringList* losses_out)
{
    load_troubles_ = false;
    qint64 magic = 0;
    stream >> magic;
    if (stream.status() != QDataStream::Ok || magic != workspace_file::magic) {
        qDebug() << "WRONG MAGIC KEY";
        ok = false;
        return stream;
    }
    qint32 container = 0;
    stream >> container;
    if (container == workspace_file::container_version_2_0) {
        qint32 key = 0;
        stream >> key;
        if (key != workspace_file::highlevel_key) {
            qDebug() << "WRONG HIGHLEVEL MAGIC KEY";
            ok = false;
            return stream;
        }
        qDebug() << "Loading orbel file with version 2.0";
        qint32 version = 0;
        stream >> version;
        if (version == workspace_file::version_2_0) {
            qDebug() << "file version ORBEL_HIGHLEVEL_VERSION_2_0";
            load_legacy(stream, ok);
        } else {
            if (version == workspace_file::version_1_5) {
                qDebug() << "file version ORBEL_HIGHLEVEL_VERSION_1_5";
            }
            ok = false;
        }
        return stream;
    }
    if (container != workspace_file::container_version) {
        qDebug() << "Too old orbel file";
        ok = false;
        return stream;
    }
    qint32 key = 0;
    stream >> key;
    if (key != workspace_file::highlevel_key) {
        qDebug() << "WRONG HIGHLEVEL MAGIC KEY";
        ok = false;
        return stream;
    }
    qDebug() << "Loading orbel file with version 3.0";
    qint32 version = 0;
    stream >> version;
    if (version != workspace_file::version_3_0) {
        qDebug() << "Too old orbel file";
        ok = false;
        return stream;
    }
    qDebug() << "file version ORBEL_HIGHLEVEL_VERSION_3_0";

    // The count is checked against what the file still holds.
    std::string serial;
    stream >> serial;
    if (stream.status() != QDataStream::Ok) {
        throw std::runtime_error("invalid stream");
    }
    if (_device != nullptr) {
        // A copy: its parts were built beforehand, for the source's device.
        if (serial != _device->get_serial_number()) {
            throw std::runtime_error("copy of another device");
        }
    } else {
        try {
            create_parts(serial);
        } catch (const hw::exception& e) {
            // A serial number of no known or bindable family.
            qDebug() << "serial number refused:" << hw::error_name(e.code());
            throw std::runtime_error("Unknown sn");
        }
    }

    // What a section that breaks costs is named for the user.
    file_section reached = file_section::device;
    QString name;
    try {
        stream >> *_device;
        if (stream.status() != QDataStream::Ok) {
            throw std::runtime_error("device section cut short");
        }
        reached = file_section::ui;
        stream >> *_ui;
        if (stream.status() != QDataStream::Ok) {
            throw std::runtime_error("UI section unreadable");
        }
        read_views_and_name(stream, name, reached);
    } catch (const std::exception& e) {
        qDebug() << "section refused:" << e.what();
    } catch (...) {
        qDebug() << "section refused";
    }
    // The device part names what it left out of its own section.
    const QStringList losses = _device->import_losses() + lost_sections(reached);
    if (!losses.isEmpty()) {
        load_troubles_ = true;
        if (losses_out != nullptr) {
            *losses_out = losses;
        } else {
            workspace_file_boxes::show(workspace_file_boxes::box::troubles, left_out_text(losses));
        }
    }
    _ui->update_elements();
    qDebug() << name;
    {
        QMutexLocker lock(&mutex);
        file_info.name = name;
        file_info.path.clear();
        file_info.saved = true;
    }
    emit updateTabText(this);
    ok = true;
    return stream;
}

bool Workspace::saveFile(QString path)
{
    if (!has_file_suffix(this, path)) {
        return false;
    }
    // The file on disk is replaced only by a copy written whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << this << "failure to open file";
        return false;
    }
    const QString name = file_base_name(path);
    QDataStream stream(&file);
    workspace_file::prepare(stream);
    // A capture's clear after this point is not in the file.
    const std::uint64_t resets_written =
        _device != nullptr ? _device->get_trs_manager().get_reset_count() : 0;
    try {
        write_file(stream, name);
    } catch (const std::exception& e) {
        qDebug() << this << "save failed:" << e.what();
        file.cancelWriting();
        return false;
    }
    if (stream.status() != QDataStream::Ok) {
        qDebug() << this << "save failed:" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qDebug() << this << "save failed:" << file.errorString();
        return false;
    }
    qDebug() << "save DONE !";
    resets_seen_ = resets_written;
    WorkspaceFileSet info;
    info.name = name;
    info.path = path;
    info.saved = true;
    set_file_info(info);
    return true;
}

bool Workspace::loadFile(QString path)
{
    if (!has_file_suffix(this, path)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << this << "failure to open file";
        show_too_old_file();
        emit needReadWSMenuState();
        return false;
    }
    QDataStream stream(&file);
    workspace_file::prepare(stream);
    bool ok = false;
    try {
        loadFromStream(stream, ok);
    } catch (...) {
        // A load given up by its owner, which goes away, tells nobody.
        if (!load_given_up()) {
            workspace_file_boxes::show(workspace_file_boxes::box::corrupted_file);
        }
        qDebug() << "error while loading file.";
        return false;
    }
    qDebug() << "load DONE !" << (ok ? "true" : "false");
    file.close();
    if (!ok) {
        show_too_old_file();
        emit needReadWSMenuState();
        return false;
    }
    {
        QMutexLocker lock(&mutex);
        // A file that was read only in part is not the workspace's file: a
        // save must not replace it without the user choosing it.
        file_info.name = file_base_name(path);
        file_info.path = load_troubles_ ? QString() : path;
        file_info.saved = !load_troubles_;
    }
    emit needReadWSMenuState();
    return true;
}

Workspace* Workspace::duplicate()
{
    auto copy =
        std::make_unique<Workspace>(QString::fromStdString(get_device()->get_serial_number()), nullptr);
    return copy->read_copy_of(*this) ? copy.release() : nullptr;
}

bool Workspace::read_copy_of(const Workspace& source, QString* why)
{
    const auto failed = [why](const QString& text) {
        if (why != nullptr) {
            *why = text;
        }
        return false;
    };
    if (_device == nullptr || _device->get_serial_number() != source.get_device()->get_serial_number()) {
        qDebug() << this << "not built for a copy of" << &source;
        return failed(tr("The copy was not made for this workspace's device."));
    }
    // The writer streams the source into the pipe on a thread of its own
    // while this workspace reads it: only the pipe's bytes are held between.
    workspace_pipe pipe(duplicate_pipe_bytes);
    // A writer that fails only because the reader gave up sets neither.
    bool written = false;
    bool writer_out_of_memory = false;
    bool source_changed = false;
    qDebug() << "export ws";
    std::thread writer([&] {
        QDataStream out(&pipe.writing_end());
        workspace_file::prepare(out);
        try {
            out << source;
            written = out.status() == QDataStream::Ok;
        } catch (const std::bad_alloc&) {
            writer_out_of_memory = true;
        } catch (const std::exception& e) {
            // A channel emptied or replaced while it was written.
            qDebug() << "duplicate failed while writing:" << e.what();
            source_changed = true;
        }
        pipe.end_writing();
    });
    // On every way out the reader lets the writer go and waits for its end.
    const auto join_writer = [&pipe, &writer] {
        pipe.end_reading();
        writer.join();
    };
    QDataStream in(&pipe.reading_end());
    workspace_file::prepare(in);
    qDebug() << "import dup ws";
    bool ok = false;
    QStringList losses;
    try {
        read_container(in, ok, &losses);
    } catch (const std::bad_alloc&) {
        join_writer();
        throw;
    } catch (const std::exception& e) {
        qDebug() << "duplicate failed:" << e.what();
        ok = false;
    } catch (...) {
        join_writer();
        throw;
    }
    join_writer();
    qDebug() << "duplicate finished" << (ok && written && !load_troubles_ ? "true" : "false");
    // A writer that failed broke the reader's stream: its cause comes first.
    if (writer_out_of_memory) {
        throw std::bad_alloc();
    }
    if (source_changed) {
        return failed(tr("The captured signals changed while they were copied."));
    }
    if (!losses.isEmpty()) {
        return failed(left_out_text(losses));
    }
    if (!ok || !written) {
        return failed(tr("The copy could not be read back."));
    }
    return true;
}

void Workspace::read_views_and_name(QDataStream& stream, QString& name, file_section& reached)
{
    reached = file_section::views;
    stream >> *_views;
    if (stream.status() != QDataStream::Ok) {
        throw std::runtime_error("views section unreadable");
    }
    reached = file_section::name;
    stream >> name;
    if (stream.status() != QDataStream::Ok) {
        name.clear();
        throw std::runtime_error("name cut short");
    }
    reached = file_section::done;
}

QStringList Workspace::lost_sections(file_section reached)
{
    QStringList lost;
    if (reached <= file_section::ui) {
        lost << tr("Display settings (channels, buses and layout)");
    }
    if (reached <= file_section::views) {
        lost << tr("Data view settings");
    }
    if (reached <= file_section::name) {
        lost << tr("Workspace name");
    }
    return lost;
}

QString Workspace::left_out_text(const QStringList& losses)
{
    QString text = tr("Left out of the workspace:");
    for (const QString& loss : losses) {
        text += QStringLiteral("\n- ") + loss;
    }
    return text;
}

void Workspace::show_too_old_file()
{
    workspace_file_boxes::show(workspace_file_boxes::box::too_old_file);
}

void Workspace::refuse_old_product_file()
{
    workspace_file_boxes::show(workspace_file_boxes::box::old_product);
}

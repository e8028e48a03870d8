// The version-2.0 branch of the workspace file reader: the legacy device and
// UI blocks, then the views section and the name as in current files, then
// the decoders and signal builders named in the file, re-created from the
// script library.

#include "features/scripting/builder/builder.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/library.h"
#include "highlevel/workspace/legacy/legacy_import.h"
#include "highlevel/workspace/legacy/legacy_script_items.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_colors.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_file_boxes.h"
#include "highlevel/workspace/workspace_status.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"

#include <QDebug>
#include <QMutexLocker>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The library scripts a legacy list names, in the list's order: every
// library entry whose name matches gives one, a name without one is named
// in `losses`.
template <typename Legacy>
std::vector<std::pair<const Legacy*, const script::descriptor*>>
match_scripts(const QList<Legacy>& legacy_list, const std::vector<script::descriptor>& library,
              QStringList& losses)
{
    std::vector<std::pair<const Legacy*, const script::descriptor*>> matches;
    for (const Legacy& legacy_script : legacy_list) {
        bool found = false;
        for (const script::descriptor& entry : library) {
            if (entry.name == legacy_script.script_name) {
                matches.emplace_back(&legacy_script, &entry);
                found = true;
            }
        }
        if (!found) {
            losses
                << Workspace::tr("Script \"%1\": not in the script library").arg(legacy_script.script_name);
        }
    }
    return matches;
}

} // namespace

void Workspace::load_legacy(QDataStream& stream, bool& ok)
{
    Workspace_device* device = nullptr;
    QList<legacy::script_decoder_c> decoders;
    QList<legacy::script_trs_builder_c> builders;
    QString name;
    QStringList losses;
    file_section reached = file_section::device;
    bool refused = false;
    try {
        const bool read = legacy::import_workspace_device(stream, &device, *this, decoders, builders, losses);
        _device = device;
        if (!read) {
            refused = true;
        } else {
            reached = file_section::ui;
            _status = new Workspace_Status(this, this);
            _ui = new Workspace_UI(this, this);
            _views = new Workspace_Views(this, this);
            _colors = new Workspace_colors(this, this);
            if (!legacy::import_workspace_ui(stream, *_ui)) {
                refused = true;
            } else {
                read_views_and_name(stream, name, reached);
            }
        }
    } catch (const std::exception& e) {
        qDebug() << "old file section refused:" << e.what();
        _device = device;
    } catch (...) {
        _device = device;
    }
    if (refused) {
        ok = false;
        return;
    }
    if (_device == nullptr) {
        // Nothing of the workspace exists: the file is of no known device.
        qDebug() << "device unknown";
        ok = false;
        return;
    }
    if (reached == file_section::device) {
        losses << tr("Part of the device settings, captured signals and scripts");
    }
    losses << lost_sections(reached);
    // A device block that broke after its device part was made still gives
    // a workspace: the parts not built yet are built now.
    try {
        if (_status == nullptr) {
            _status = new Workspace_Status(this, this);
        }
        if (_ui == nullptr) {
            _ui = new Workspace_UI(this, this);
        }
        if (_views == nullptr) {
            _views = new Workspace_Views(this, this);
        }
        if (_colors == nullptr) {
            _colors = new Workspace_colors(this, this);
        }
    } catch (const std::exception& e) {
        qDebug() << "old file parts not built:" << e.what();
        ok = false;
        return;
    }
    connect_parts();
    _ui->update_elements();

    // Every script is an engine with its threads: a list that would make
    // more than a workspace ever holds is refused whole.
    const std::vector<script::descriptor> library = script::library::instance().get_scripts(true);
    Script_manager& scripts = _device->get_script_manager();
    const auto decoder_matches = match_scripts(decoders, library, losses);
    const auto builder_matches = match_scripts(builders, library, losses);
    const auto within_cap = [&losses](std::size_t count, const QString& what) {
        if (count <= static_cast<std::size_t>(Script_manager::max_scripts_per_list)) {
            return true;
        }
        losses << Workspace_device::over_cap_text(
            what, count, static_cast<std::size_t>(Script_manager::max_scripts_per_list));
        return false;
    };
    if (within_cap(decoder_matches.size(), tr("Protocol decoders"))) {
        for (const auto& [legacy_decoder, entry] : decoder_matches) {
            try {
                const auto decoder = scripts.add_decoder(entry->file_name);
                if (!legacy::apply_decoder_items(*decoder, legacy_decoder->items)) {
                    scripts.remove_decoder(decoder->get_id());
                    losses << tr("Script \"%1\": still running, not re-created")
                                  .arg(legacy_decoder->script_name);
                    continue;
                }
                decoder->start();
            } catch (const std::exception& e) {
                qDebug() << "decoder not re-created:" << entry->file_name << e.what();
            }
        }
    }
    if (within_cap(builder_matches.size(), tr("Signal builders"))) {
        for (const auto& [legacy_builder, entry] : builder_matches) {
            try {
                legacy::apply_items(scripts.add_builder(entry->file_name)->get_gui(), legacy_builder->items);
            } catch (const std::exception& e) {
                qDebug() << "signal builder not re-created:" << entry->file_name << e.what();
            }
        }
    }
    if (!losses.isEmpty()) {
        workspace_file_boxes::show(workspace_file_boxes::box::troubles_old, left_out_text(losses));
    }

    qDebug() << name;
    load_troubles_ = !losses.isEmpty();
    {
        QMutexLocker lock(&mutex);
        file_info.name = name;
        file_info.path.clear();
        file_info.saved = true;
    }
    emit updateTabText(this);
    ok = true;
}

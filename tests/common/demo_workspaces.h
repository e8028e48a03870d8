#pragma once

// Demo workspaces of each family for GUI tests: their serial numbers, the
// simulated libraries behind the devices monitor, and a fresh workspace with
// nothing to save.

#include "highlevel/workspace/workspace.h"
#include "hw/simulated/sim_environment.h"

#include <QString>

#include <memory>

namespace demo_workspaces {

inline const QString pa2_demo = QStringLiteral("6401317-DEMO");
inline const QString pe6_demo = QStringLiteral("6403125-DEMO");
inline const QString kt1_demo = QStringLiteral("6403121-DEMO");
inline const QString kt2_demo = QStringLiteral("6403122-DEMO");
inline const QString kt3_demo = QStringLiteral("6403123-DEMO");
inline const QString kt4_demo = QStringLiteral("6403124-DEMO");
inline const QString rm3_demo = QStringLiteral("6404610-DEMO");
inline const QString rm3i_demo = QStringLiteral("6404611-DEMO");
inline const QString rm5_demo = QStringLiteral("6404620-DEMO");
inline const QString rm5i_demo = QStringLiteral("6404621-DEMO");
inline const QString vt7l_demo = QStringLiteral("6405731-DEMO");
inline const QString vt7m_demo = QStringLiteral("6405732-DEMO");
inline const QString vt7h_demo = QStringLiteral("6405733-DEMO");

// The simulated libraries stay for the whole process: the devices monitor
// keeps what it opened through them.
inline sim::environment& environment()
{
    static sim::environment env;
    return env;
}

inline std::unique_ptr<Workspace> make_workspace(const QString& serial)
{
    environment();
    auto workspace = std::make_unique<Workspace>(serial, nullptr);
    workspace->set_modified(false);
    return workspace;
}

inline bool modified(const Workspace& workspace)
{
    return !workspace.get_file_info().saved;
}

} // namespace demo_workspaces

/*
 * Sends Qt's process-wide messages into one static list, guarded by a mutex because any thread may
 * log. A new capture empties the list and installs the handler, its destructor puts the previous
 * handler back, and queries work on a copy taken under the lock.
 */
#include "log_capture.h"

namespace {

std::mutex& lines_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& captured()
{
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

log_capture::log_capture()
{
    {
        std::lock_guard<std::mutex> lock(lines_mutex());
        captured().clear();
    }
    // Installed after the list is emptied, so no line this handler receives is wiped by the
    // clearing.
    previous_ = qInstallMessageHandler(&log_capture::handler);
}

log_capture::~log_capture()
{
    qInstallMessageHandler(previous_);
}

void log_capture::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(lines_mutex());
    captured().push_back(message.toStdString());
}

std::vector<std::string> log_capture::lines() const
{
    std::lock_guard<std::mutex> lock(lines_mutex());
    return captured();
}

std::size_t log_capture::count(const std::string& text, const std::string& also) const
{
    std::size_t found = 0;
    for (const std::string& line : lines()) {
        if (line.find(text) != std::string::npos && line.find(also) != std::string::npos) {
            ++found;
        }
    }
    return found;
}

#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

namespace script {

// What a script file can do, found by patterns in its text.
enum class capability : std::uint8_t {
    decoder = 0,
    pattern_generator = 1,
    signal_builder = 2,
    trigger = 3,
    demo_builder = 4,
    builder_object = 5,
    state_mode = 6,
    decoder_gui = 7,
    trigger_gui = 8,
    signal_builder_gui = 9,
};

// Header values and capabilities of one file of the user script library.
// A value object: every holder keeps its own copy; copying reads the file again.
class descriptor
{
public:
    enum class key : std::uint8_t {
        name = 0,
        description = 1,
        version = 2,
        author_name = 3,
        author_url = 4,
        copyright = 5,
        license = 6,
        help_url = 7,
        release_notes = 8,
    };

    static const QString invalid_value; // "INVALID SCRIPT"

    explicit descriptor(const QString& file_name);
    descriptor(const descriptor& other);
    descriptor& operator=(const descriptor& other);

    // The value of one header key, taken from the text on every call.
    QString get(key k) const;
    bool has_capability(capability c) const;

    // The value between the first "<tag>" and the following "</tag>" of a text.
    static QString header_value(const QString& text, const QString& tag);

    QString file_name;
    QString name;
    QString text;
    QString version;
    QString author_name;
    QString help_url;
    QString release_notes;
    QString description;
    std::vector<capability> capabilities;

private:
    void read_file();

    mutable std::mutex mutex;
};

} // namespace script

#pragma once

#include "features/scripting/descriptor.h"

#include <QString>

#include <vector>

namespace script {

// Writes a new user script into the library folder from the built-in
// templates: the header with the wizard's values, then a skeleton per
// capability (signal builder, decoder, demo builder, trigger).
class maker
{
public:
    bool create_new_script();

    // The whole text of a file decoded as UTF-8, or empty when it cannot be read.
    static QString read_template(const QString& path);

    QString file_name;
    QString name;
    QString author;
    QString url;
    QString description;
    // Existing scripts that the new builder or decoder builds on; empty for none.
    QString builder_template;
    QString decoder_template;
    std::vector<script::capability> capabilities;

private:
    bool has(script::capability c) const;
    QString build_text() const;
};

} // namespace script

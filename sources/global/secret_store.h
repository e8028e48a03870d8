#pragma once

#include <QString>

// Where secrets such as the proxy password are kept instead of the settings
// file. Calls block until the store has answered.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // True when the store answered; value is empty when it holds no entry.
    virtual bool read(const QString& name, QString& value, QString& error) = 0;
    // Stores the value; an empty value removes the entry.
    virtual bool write(const QString& name, const QString& value, QString& error) = 0;
};

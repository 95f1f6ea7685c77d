#pragma once

#include <QByteArray>
#include <QString>

#include "ccsType.h"

// The register's answer to the probe: fixed fields read with the codec.

// Length of the register's answer to the probe.
inline constexpr int ECRPropReplyLength = 28;

// Fills Prop from a probe reply. Returns false with the error text in *error (and Prop
// unchanged) when the reply is too short to hold every field.
bool ParseECRProp(const QByteArray& reply, TECRProp& Prop, QString* error = nullptr);
bool ECRPropEquals(const TECRProp& a, const TECRProp& b);

/*
 * Parses the fixed-length reply to a register probe into a TECRProp, and compares two such
 * records. ParseECRProp refuses a reply shorter than ECRPropReplyLength. Otherwise it walks
 * kProbeLayout, where each slot gives a field's offset, length, encoding and signedness, decodes
 * the slot with the shared TccEncode from Encoder(), and hands the value to store, which turns it
 * into the matching member. The record is built in a local and copied into Prop only at the end,
 * so a refused reply leaves Prop as it was.
 */
#include "ccsType.h"

#include "ccEncode.h"

namespace {

enum class ProbeField {
    FisCode,
    MachineID,
    ClerkID,
    PassWord,
    EthernetIP,
    Status,
    Port,
    Model,
    DiningMode,
    LineBytes
};

struct ProbeSlot {
    ProbeField field;
    int offset;
    int length;
    TDCDataType type;
    bool cardinal;
};

// The probe reply in wire order (Status comes before Port). Identifiers, ports, flags and
// bytes are unsigned.
constexpr ProbeSlot kProbeLayout[] = {
    {ProbeField::FisCode, 0, 11, dtASC, false},   {ProbeField::MachineID, 11, 2, dtBIN, true},
    {ProbeField::ClerkID, 13, 1, dtBIN, true},    {ProbeField::PassWord, 14, 4, dtBIN, true},
    {ProbeField::EthernetIP, 18, 4, dtIP, false}, {ProbeField::Status, 22, 1, dtBIN, true},
    {ProbeField::Port, 23, 2, dtBIN, true},       {ProbeField::Model, 25, 1, dtBIN, true},
    {ProbeField::DiningMode, 26, 1, dtBIN, true}, {ProbeField::LineBytes, 27, 1, dtBIN, true},
};

// Only codes 2, 3 and 5 pick their own models; every other code, 0 and 1 included, gives mtMRX1.
TMachineType modelOf(qint64 code) {
    switch (code) {
        case 2:
            return mtMRX2;
        case 3:
            return mtMRX3;
        case 5:
            return mtMRX5;
        default:
            return mtMRX1;
    }
}

// The number is taken once for every field. The two text fields use toText instead and ignore it.
// DiningMode is set only for exactly 1, so a flag byte of 2 reads as off.
void store(TECRProp& p, ProbeField field, const Value& v) {
    const qint64 n = qint64(v.toNumber());
    switch (field) {
        case ProbeField::FisCode:
            p.FisCode = v.toText();
            break;
        case ProbeField::MachineID:
            p.MachineID = n;
            break;
        case ProbeField::ClerkID:
            p.ClerkID = n;
            break;
        case ProbeField::PassWord:
            p.PassWord = n;
            break;
        case ProbeField::EthernetIP:
            p.EthernetIP = v.toText();
            break;
        case ProbeField::Status:
            p.Status = n;
            break;
        case ProbeField::Port:
            p.Port = n;
            break;
        case ProbeField::Model:
            p.MachineType = modelOf(n);
            break;
        case ProbeField::DiningMode:
            p.DiningMode = n == 1;
            break;
        case ProbeField::LineBytes:
            p.LineBytes = n;
            break;
    }
}

}  // namespace

bool ParseECRProp(const QByteArray& reply, TECRProp& Prop, QString* error) {
    if (reply.size() < ECRPropReplyLength) {
        if (error) *error = QStringLiteral("The data is invalid.");
        return false;
    }
    const TccEncode& codec = Encoder();
    TECRProp parsed;
    // Whether a slot decoded is not checked: a failed slot still stores what the empty result
    // converts to.
    for (const ProbeSlot& slot : kProbeLayout) {
        int pos = slot.offset;  // each field from its own offset, whatever Isinclen says
        store(parsed, slot.field,
              codec.BufToData(slot.type, reply, pos, slot.length, 0, slot.cardinal));
    }
    Prop = parsed;
    return true;
}

// Models are compared after modelOf, so replies carrying model codes 0 and 7 compare equal, as
// both give mtMRX1.
bool ECRPropEquals(const TECRProp& a, const TECRProp& b) {
    return a.FisCode == b.FisCode && a.MachineID == b.MachineID && a.ClerkID == b.ClerkID &&
           a.PassWord == b.PassWord && a.EthernetIP == b.EthernetIP && a.Port == b.Port &&
           a.Status == b.Status && a.MachineType == b.MachineType && a.DiningMode == b.DiningMode &&
           a.LineBytes == b.LineBytes;
}

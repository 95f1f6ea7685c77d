/*
 * Reads the register's fixed-size probe reply into a TECRProp and compares two such records.
 * kProbeLayout gives each field's byte offset, length, codec encoding, sign rule and a setter.
 * ParseECRProp checks the reply length, decodes each slot with the shared codec into a fresh
 * record, and copies that record out once every slot has run.
 */
#include "EcrProp.h"

#include "ccEncode.h"

namespace {

// Casting to qint64 truncates toward zero. A field the codec could not read comes back as empty
// text, which reads as 0 here.
qint64 whole(const Value& v) {
    return qint64(v.toNumber());
}

// Only codes 2, 3 and 5 have their own model; 0, 1, 4 and any other code give mtMRX1.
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

// With cardinal true, a dtBIN field reads every byte as magnitude: Port bytes 0x80 0x50 give 32848
// rather than a negative number.
struct ProbeSlot {
    int offset;
    int length;
    TDCDataType type;
    bool cardinal;
    void (*store)(TECRProp& p, const Value& v);
};

// The probe reply in wire order (Status comes before Port). Identifiers, ports, flags and
// bytes are unsigned.
constexpr ProbeSlot kProbeLayout[] = {
    {0, 11, dtASC, false, [](TECRProp& p, const Value& v) { p.FisCode = v.toText(); }},
    {11, 2, dtBIN, true, [](TECRProp& p, const Value& v) { p.MachineID = whole(v); }},
    {13, 1, dtBIN, true, [](TECRProp& p, const Value& v) { p.ClerkID = whole(v); }},
    {14, 4, dtBIN, true, [](TECRProp& p, const Value& v) { p.PassWord = whole(v); }},
    {18, 4, dtIP, false, [](TECRProp& p, const Value& v) { p.EthernetIP = v.toText(); }},
    {22, 1, dtBIN, true, [](TECRProp& p, const Value& v) { p.Status = whole(v); }},
    {23, 2, dtBIN, true, [](TECRProp& p, const Value& v) { p.Port = whole(v); }},
    {25, 1, dtBIN, true, [](TECRProp& p, const Value& v) { p.MachineType = modelOf(whole(v)); }},
    {26, 1, dtBIN, true, [](TECRProp& p, const Value& v) { p.DiningMode = whole(v) == 1; }},
    {27, 1, dtBIN, true, [](TECRProp& p, const Value& v) { p.LineBytes = whole(v); }},
};

}  // namespace

bool ParseECRProp(const QByteArray& reply, TECRProp& Prop, QString* error) {
    // The last slot ends at 27 + 1 = 28, the full reply length. Longer replies are accepted and
    // their extra bytes ignored.
    if (reply.size() < ECRPropReplyLength) {
        if (error) *error = QStringLiteral("The data is invalid.");
        return false;
    }
    const TccEncode& codec = Encoder();
    TECRProp parsed;
    for (const ProbeSlot& slot : kProbeLayout) {
        int pos = slot.offset;  // each field from its own offset, whatever Isinclen says
        // No decimals and no ok flag are passed, so a field that fails to decode stores empty text
        // or 0 instead of stopping the parse.
        slot.store(parsed, codec.BufToData(slot.type, reply, pos, slot.length, 0, slot.cardinal));
    }
    // Prop is written only here, so a rejected reply leaves it untouched.
    Prop = parsed;
    return true;
}

// Compares the ten fields the probe layout fills.
bool ECRPropEquals(const TECRProp& a, const TECRProp& b) {
    return a.FisCode == b.FisCode && a.MachineID == b.MachineID && a.ClerkID == b.ClerkID &&
           a.PassWord == b.PassWord && a.EthernetIP == b.EthernetIP && a.Port == b.Port &&
           a.Status == b.Status && a.MachineType == b.MachineType && a.DiningMode == b.DiningMode &&
           a.LineBytes == b.LineBytes;
}

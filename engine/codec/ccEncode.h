#pragma once

#include <QByteArray>

#include "Value.h"
#include "ccsType.h"

// The decimals a field may carry: 0 to MaxDecimals. Every call refuses others.
inline constexpr int MaxDecimals = 18;

// Converts between typed values and the bytes of register records. A field is described by
// its encoding, its length in bytes and, for numbers, its count of decimals (0 to
// MaxDecimals; a call with other decimals fails like a field the encoding cannot take).
// While Isinclen is true every public call moves the caller's position past the field, so a
// record is packed or parsed by a run of calls over one position variable.
class TccEncode {
public:
    TccEncode() = default;
    virtual ~TccEncode() = default;

    bool Isinclen() const { return m_isinclen; }
    void setIsinclen(bool on) { m_isinclen = on; }

    // Decodes the field of iLen bytes at iStartPos. A field that does not lie wholly inside
    // Buf (dtASC: that starts outside it) gives an empty result and *ok false, and so does a
    // field the encoding cannot read (a length it does not take, a date digit that is not
    // decimal). The position moves past the field either way, so later fields stay aligned.
    // Text cut short by the end of Buf keeps its trailing blanks: only a full read trims them.
    Value BufToData(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen, int iDec,
                    bool AIsCardinal = false, bool* ok = nullptr) const;
    // Encodes sVal into the field of iLen bytes at iStartPos of Buf, which the caller has
    // sized. Writes nothing outside the field; false when the value cannot be encoded.
    bool DataToBuf(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos, int iLen,
                   int iDec) const;
    // The fixed-array forms: decode as BufToData with the sign rule; encode into a fresh
    // zero-filled field that then overwrites all iLen bytes at iStartPos (a failed encoding
    // leaves them as they were).
    Value BufToDataArr(TDCDataType sType, const QByteArray& Buf, int& iStartPos, int iLen, int iDec,
                       bool* ok = nullptr) const;
    bool DataToBufArr(TDCDataType sType, const Value& sVal, QByteArray& Buf, int& iStartPos,
                      int iLen, int iDec) const;

private:
    bool m_isinclen = true;
};

// The rule for amounts (dtBIN with the sign bit), which records and the parameter block
// check before they encode: a positive magnitude leaves the sign bit clear; a negative one
// leaves the whole first byte to the sign, as a register may read the magnitude from the
// bytes after it. False for a number that is not finite, a length outside 1 to 8 bytes and
// decimals outside 0 to MaxDecimals.
bool AmountFits(double number, int length, int decimals);

// The encodings records use, straight from a typed field with no Value between; each writes
// only its field: p points at its first byte and len bytes follow. A number in the
// sign-and-magnitude form (dtBIN): false, writing nothing, when it is not finite, its scaled
// magnitude does not fit or len or dec is out of range. Register text (dtASC): the text's
// bytes, cut to the field. A barcode (dtBCDE): false, writing nothing, for anything but
// digits or more digits than the field holds.
bool EncodeNumber(double number, uchar* p, int len, int dec);
void EncodeText(const QString& text, uchar* p, int len);
bool EncodeBarcode(const QString& text, uchar* p, int len);

// True when every character of the text has a byte of the register's text fields; a text
// field sends each other character as '?' (control characters are left out, not replaced).
bool RegisterShowsText(const QString& text);
// The text as a register's text field carries it: each character it cannot show as '?',
// control characters left out.
QString RegisterTextOf(const QString& text);

// The shared codec. It is created and freed with the other service objects at start; until
// then (and in tests) Encoder() hands out a default instance.
extern TccEncode* gEncode;
const TccEncode& Encoder();

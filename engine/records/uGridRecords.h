#pragma once

#include <QString>

#include "uDbClass.h"

// The four grid tables of the register. A page fills the fields from one database row and
// calls Execute, which appends one record of DbLength bytes to Memory; UnExecute parses one
// record. An all-0xFF record is an empty register slot: UnExecute sets IsAllFF and keeps the
// fields (TGroup clears its number and name). With IsAllFF set, Execute writes zero bytes, and
// UnExecute takes an all-zero record for the same empty slot.

// The rule a barcode field's pack applies: no text (no barcode), or the digits 0 to 9 only,
// at most `digits` of them (two a byte). The field checks apply it where a barcode is entered.
bool BarcodeFits(const QString& text, int digits);
// The digits the PLU record's barcode field holds.
int PluBarcodeDigits();

// A price look-up. Record: 62 bytes.
class TPLU : public TDbClass {
public:
    QString ClassName() const override { return QStringLiteral("TPLU"); }
    TPageOption TablePage() const override { return poPlu; }
    bool Execute() override;
    bool UnExecute(const QByteArray& Buffer) override;

    // The flags as one byte: bit 0 FreePrice, bit 1 InputQty, bit 4 CloseRec.
    quint8 Para() const;
    void setPara(quint8 value);

    int ID = 0;
    QString BarCode;
    QString Name;
    double Price = 0;
    double Stock = 0;
    int DepID = 0;
    quint8 TaxID = 0;
    int GroupID = 0;
    quint8 PrintMode = 0;
    bool FreePrice = false;
    bool InputQty = false;
    bool CloseRec = false;
};

// A department; its number is its position in the table, not part of the record. 56 bytes.
class TDepartment : public TDbClass {
public:
    QString ClassName() const override { return QStringLiteral("TDepartment"); }
    TPageOption TablePage() const override { return poDepart; }
    bool Execute() override;
    bool UnExecute(const QByteArray& Buffer) override;

    // Bit 0 is CloseRec.
    quint8 Para() const { return CloseRec ? 1 : 0; }
    void setPara(quint8 value) { CloseRec = value & 1; }

    int ID = 0;
    QString Name;
    int TaxID = 0;
    bool CloseRec = false;
    double Price = 0;
    double Price2 = 0;
    double LimitAmt = 0;
    quint8 PrintMode = 0;
};

// A group; its number is its position in the table. 38 bytes.
class TGroup : public TDbClass {
public:
    QString ClassName() const override { return QStringLiteral("TGroup"); }
    TPageOption TablePage() const override { return poGroup; }
    bool Execute() override;
    bool UnExecute(const QByteArray& Buffer) override;

    int ID = 0;
    QString Name;
};

// A customer. 245 bytes.
class TCustomer : public TDbClass {
public:
    QString ClassName() const override { return QStringLiteral("TCustomer"); }
    TPageOption TablePage() const override { return poCustomer; }
    bool Execute() override;
    bool UnExecute(const QByteArray& Buffer) override;

    // The record holds four bytes: all of them are kept.
    quint32 CheckFlag = 0;
    // The customer number as text; it must be a whole number 0 to 65535 to be packed.
    QString CustomerID;
    QString CustomerName;
    QString VatNum;
    QString CompanyName;
    QString ProfessionName;
    QString Address;
    QString Town;
    QString TaxOffice;
    QString Telephone;
};

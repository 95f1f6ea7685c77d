#pragma once

#include <QString>

#include "Value.h"

class SqliteDb;
class TDataSet;
class TDbConfig;

// What the field checks read: the table sizes and the working database for the uniqueness
// look-ups. The three-argument forms use dm and its table sizes (gDbConfig without dm).
struct TValidatorContext {
    const SqliteDb* Db = nullptr;
    const TDbConfig* Config = nullptr;
    // Rows in memory that may answer the look-ups first (a grid page's data set during bulk
    // work); the database is asked when they cannot tell.
    const TDataSet* Stored = nullptr;
};
TValidatorContext DefaultValidatorContext();

// Each returns true when the field value may be stored; otherwise false and the message in
// AError (empty for an unknown field code). A text that is not a number fails the check of a
// numeric field with that field's message. A failing database look-up throws KelvorError.
bool ValidatePLU(int AField, const Value& AValue, QString& AError);
bool ValidatePLU(int AField, const Value& AValue, QString& AError, const TValidatorContext& ctx);
bool ValidateDepartment(int AField, const Value& AValue, QString& AError);
bool ValidateDepartment(int AField, const Value& AValue, QString& AError,
                        const TValidatorContext& ctx);
bool ValidateCustomer(int AField, const Value& AValue, QString& AError);
bool ValidateCustomer(int AField, const Value& AValue, QString& AError,
                      const TValidatorContext& ctx);

// The value's text; ADefault for null, and "0" for an empty text when ADefault is "0".
QString VarToTextDef(const Value& AValue, const QString& ADefault);
// The text without its leading '0' characters.
QString StripLeadingZeros(const QString& AText);

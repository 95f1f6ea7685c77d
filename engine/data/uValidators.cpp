/*
 * Checks one field value of a PLU, department or customer row before it is stored, returning false
 * with a formatted message in the error string. Each public entry clears the error, then picks a
 * check by field code: numeric ranges read through numberOf, text lengths, and uniqueness look-ups
 * that ask the context's in-memory rows first and the database second. Several fields arrive as a
 * pair or triple with the record key in element 0, read with element. Table sizes come from the
 * context's config, or from DbConfig() when it has none; the three-argument forms build their
 * context from dm.
 */
#include "uValidators.h"

#include <cmath>
#include <optional>

#include "KelvorError.h"
#include "DataSet.h"
#include "GridRowCopy.h"
#include "SqliteDb.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uGridRecords.h"
#include "uLangStrings.h"
#include "uUtils.h"

namespace {

// Upper bounds are inclusive, so 9999999.99 itself passes the price check.
const double PriceLimit = 9999999.99;
const double StockLimit = 999999.999;
const double Price2Limit = 999999.999;
// Counted in QString characters, that is UTF-16 units.
const int NameLength = 22;

// Element i of a pair or triple; a plain value stands for element 0.
Value element(const Value& value, int i) {
    // A list yields its i-th element, or a default Value when the list is shorter.
    if (const QList<Value>* list = value.listIf()) return list->value(i);
    return i == 0 ? value : Value();
}

// A finite double, or nullopt for text that does not parse or that reads as an infinity or NaN.
std::optional<double> numberOf(const Value& value) {
    // A number is taken as it is: its text would read back the same.
    if (value.isNumber()) {
        const double d = value.toNumber();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    // Other values go through VarToTextDef with the default "0", so an empty text also reads as 0.
    if (value.isNull()) return 0.0;  // as its text "0" reads
    double d = 0;
    if (!Value::parseNumber(VarToTextDef(value, QStringLiteral("0")), d) || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// An identifier: a whole number in [low, high].
std::optional<qint64> identifierIn(const Value& value, qint64 low, qint64 high) {
    const std::optional<double> d = numberOf(value);
    // A fraction or an out-of-range value fails: with high 200, 200 passes while 3.5, 0 and 201
    // fail.
    if (!d || *d != std::floor(*d) || *d < double(low) || *d > double(high)) return std::nullopt;
    return qint64(*d);
}

bool amountIn(const Value& value, double low, double high) {
    const std::optional<double> d = numberOf(value);
    return d && *d >= low && *d <= high;
}

// The record being edited; an imported one (-1) or one not yet stored excludes no row.
qint64 keyOf(const Value& value) {
    const std::optional<double> d = numberOf(element(value, 0));
    // Magnitudes of 9e18 or more give -1, which keeps the cast within the range of qint64.
    return d && std::fabs(*d) < 9e18 ? qint64(*d) : -1;
}

// Whether a row other than the one of key `key` holds the value in the column; sql is that
// query over the column's table.
bool rowExists(const TValidatorContext& ctx, TPageOption table, const char* column,
               const Value& value, qint64 key, const QString& sql) {
    // HoldsValue gives no value when the stored rows cannot tell; only then is the database asked.
    if (ctx.Stored)
        if (const std::optional<bool> held =
                ctx.Stored->HoldsValue(table, QLatin1String(column), value, key))
            return *held;
    if (!ctx.Db || !ctx.Db->isOpen())
        throw KelvorError(QStringLiteral("The database is not connected"));
    // Value and key bind to the two placeholders of each query in that order: the column value,
    // then the key to exclude.
    return ctx.Db->exists(sql, {value, Value(key)});
}

// Always false, so a check can read `condition || reject(...)`.
bool reject(QString& error, const QString& pattern, const QList<Value>& args = {}) {
    error = FormatText(pattern, args);
    return false;
}

bool maxLength(const Value& value, int length, const QString& pattern, QString& error) {
    // Measures the text as VarToTextDef gives it, so null counts as empty.
    if (VarToTextDef(value, QString()).size() <= length) return true;
    return reject(error, pattern, {Value(length)});
}

const TDbConfig& configOf(const TValidatorContext& ctx) {
    return ctx.Config ? *ctx.Config : DbConfig();
}

// The department checks count text that is not a number as 0.
double departmentNumber(const Value& value) {
    return numberOf(value).value_or(0);
}

// Department amounts are compared at four decimals.
double departmentAmount(const Value& value) {
    // Rounds half away from zero at four decimals: 12.34567 becomes 123456.7, then 123457, then
    // 12.3457.
    return std::round(departmentNumber(value) * 10000.0) / 10000.0;
}

bool pluNumber(const Value& value, QString& error, const TValidatorContext& ctx) {
    // The ID is element 1 of the pair; with PLUCount 500, 12 passes and 0 or 501 fail.
    const int count = configOf(ctx).PLUCount();
    const std::optional<qint64> number = identifierIn(element(value, 1), 1, count);
    if (!number) return reject(error, PLEASE_ID_LIM_STRING, {Value(count)});
    if (rowExists(ctx, poPlu, "ID", Value(*number), keyOf(value),
                  QStringLiteral("Select RecId from PLU where ID=? and RecId <>?")))
        return reject(error, PLUNO_EXISTS_STRING, {Value(QString::number(*number))});
    return true;
}

bool pluBarcode(const Value& value, QString& error, const TValidatorContext& ctx) {
    const QString text = VarToTextDef(element(value, 1), QString());
    // The pack's own rule: a barcode it cannot pack would stop every later upload and SD-card
    // file of the table at this row.
    if (!BarcodeFits(text, PluBarcodeDigits()))
        return reject(error, BARCODE_DIGITS_STRING, {Value(PluBarcodeDigits())});
    // A barcode of exactly "0" is accepted without a look-up.
    if (text == QStringLiteral("0")) return true;
    // Leading zeros are dropped before the look-up, so "00123" is searched as "123"; "000" strips
    // to empty and is accepted.
    const QString stripped = StripLeadingZeros(text);
    if (stripped.trimmed().isEmpty()) return true;
    if (rowExists(ctx, poPlu, "BarCode", Value(stripped), keyOf(value),
                  QStringLiteral("Select RecId from PLU where BarCode=? and RecId <>?")))
        return reject(error, PLU_EXISTS_STRING, {Value(stripped)});
    return true;
}

bool customerNumber(const Value& value, QString& error, const TValidatorContext& ctx) {
    const int count = configOf(ctx).CustomerCount();
    const std::optional<qint64> number = identifierIn(element(value, 1), 1, count);
    if (!number) return reject(error, Customer_ID_LIM_STRING, {Value(count)});
    // The look-up and the message use the number's decimal text, so "007" is searched as "7".
    const QString text = QString::number(*number);
    if (rowExists(ctx, poCustomer, "CustomerID", Value(text), keyOf(value),
                  QStringLiteral("Select ID from Customer where CustomerID=? and ID <>?")))
        return reject(error, CustomerNO_EXISTS_STRING, {Value(text)});
    return true;
}

bool customerVatNum(const Value& value, QString& error, const TValidatorContext& ctx) {
    // A null or empty VAT number becomes "0", which passes the digit check and is then looked up
    // for duplicates like any other.
    const QString text = VarToTextDef(element(value, 1), QStringLiteral("0"));
    if (text.size() > 9) return reject(error, Customer_Data_LENGTH_STRING, {Value(9)});
    if (!IsAllDigits(text)) return reject(error, Data_InputError);
    if (rowExists(ctx, poCustomer, "VatNum", Value(text), keyOf(value),
                  QStringLiteral("Select ID from Customer where VatNum=? and ID <>?")))
        return reject(error, CustomerVatNum_EXISTS_STRING, {Value(text)});
    return true;
}

bool customerTelephone(const Value& value, QString& error) {
    // Takes the plain value rather than element 1 of a pair, and runs no uniqueness look-up.
    const QString text = VarToTextDef(value, QString());
    if (text.size() > 10) return reject(error, Customer_Data_LENGTH_STRING, {Value(10)});
    if (!IsAllDigits(text)) return reject(error, Data_InputError);
    return true;
}

bool departmentTax(const Value& value, QString& error, const TValidatorContext& ctx) {
    // Only a department that goes out as an empty record may keep any index: the pack's rule.
    if (IsBlankName(VarToTextDef(element(value, 0), QString()))) return true;
    const int count = configOf(ctx).TaxRateCnt();
    // A fraction is no tax rate index.
    const double index = departmentNumber(element(value, 1));
    if (index == std::floor(index) && index >= 0 && index <= count) return true;
    return reject(error, TAXRATE_LIMIT_STRING, {Value(count)});
}

}  // namespace

// Without dm, Db and Config stay null: sizes then come from DbConfig(), and any look-up the stored
// rows cannot answer throws.
TValidatorContext DefaultValidatorContext() {
    TValidatorContext ctx;
    if (dm) {
        ctx.Db = &dm->SQLConn();
        ctx.Config = &dm->Config();
    }
    return ctx;
}

QString VarToTextDef(const Value& AValue, const QString& ADefault) {
    if (AValue.isNull()) return ADefault;
    const QString text = AValue.toText();
    // The "0" default also replaces an empty text, so numeric fields read an empty cell as 0.
    if (text.isEmpty() && ADefault == QStringLiteral("0")) return ADefault;
    return text;
}

QString StripLeadingZeros(const QString& AText) {
    // Only '0' characters are dropped; a leading blank stops the strip.
    qsizetype i = 0;
    while (i < AText.size() && AText.at(i) == QLatin1Char('0')) ++i;
    return AText.mid(i);
}

bool ValidatePLU(int AField, const Value& AValue, QString& AError) {
    return ValidatePLU(AField, AValue, AError, DefaultValidatorContext());
}

bool ValidatePLU(int AField, const Value& AValue, QString& AError, const TValidatorContext& ctx) {
    // Cleared first, so a pass and an unknown field code both leave it empty.
    AError.clear();
    const TDbConfig& config = configOf(ctx);
    switch (AField) {
        case 0:
            return pluNumber(AValue, AError, ctx);
        case 1:
            return maxLength(AValue, NameLength, PLU_NAME_LENGTH_STRING, AError);
        case 2:
            return amountIn(AValue, 0, PriceLimit) || reject(AError, LIMIT_STRING);
        case 3:
            // Stock has no lower bound, so any negative stock passes.
            return amountIn(AValue, -HUGE_VAL, StockLimit) || reject(AError, STOCK_STRING);
        case 4:
            // The optional converts to bool, so any whole number in range passes.
            return identifierIn(AValue, 1, config.DepCount()) ||
                   reject(AError, DEPARTMENT_ID_RANGE_STRING, {Value(config.DepCount())});
        case 5:
            return pluBarcode(AValue, AError, ctx);
        case 6:
            return identifierIn(AValue, 1, config.GroupCount()) ||
                   reject(AError, GROUP_LIMIT_STRING, {Value(config.GroupCount())});
        case 7:
            return true;
        default:
            return false;
    }
}

bool ValidateDepartment(int AField, const Value& AValue, QString& AError) {
    return ValidateDepartment(AField, AValue, AError, DefaultValidatorContext());
}

bool ValidateDepartment(int AField, const Value& AValue, QString& AError,
                        const TValidatorContext& ctx) {
    AError.clear();
    // Compares after rounding to four decimals: 9999999.99004 becomes 9999999.99 and passes, while
    // any negative amount fails.
    auto amount = [&](int i, double limit, const QString& message) {
        const double d = departmentAmount(element(AValue, i));
        return (d >= 0 && d <= limit) || reject(AError, message);
    };
    switch (AField) {
        case 1:
            return maxLength(AValue, NameLength, Dep_NAME_LENGTH_STRING, AError);
        case 2:
            return departmentTax(AValue, AError, ctx);
        case 3:
            return amount(0, PriceLimit, LIMIT_STRING);
        case 4:
            return amount(0, Price2Limit, LIMIT_STRING2);
        case 5:
            // Field 5 reads element 2 of a triple, not element 0.
            return amount(2, PriceLimit, LIMIT_STRING);
        default:
            return false;
    }
}

bool ValidateCustomer(int AField, const Value& AValue, QString& AError) {
    return ValidateCustomer(AField, AValue, AError, DefaultValidatorContext());
}

bool ValidateCustomer(int AField, const Value& AValue, QString& AError,
                      const TValidatorContext& ctx) {
    AError.clear();
    // Longest text of each field code; 0 marks the codes with checks of their own.
    static const int Lengths[] = {0, 40, 0, 40, 40, 40, 30, 30};
    switch (AField) {
        case 0:
            return customerNumber(AValue, AError, ctx);
        case 2:
            return customerVatNum(AValue, AError, ctx);
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return maxLength(AValue, Lengths[AField], Customer_Data_LENGTH_STRING, AError);
        case 8:
            return customerTelephone(AValue, AError);
        default:
            return false;
    }
}

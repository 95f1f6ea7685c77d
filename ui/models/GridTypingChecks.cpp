/*
 * Installs TypedValueError as the model's value check, asking source for a context on every call.
 */
#include "GridTypingChecks.h"

void ApplyTypingChecks(TGridModel& model, TValidatorSource source) {
    TDataSet& set = model.DataSet();
    model.SetValueCheck([&set, source = std::move(source)](int column, const Value& value) {
        return TypedValueError(set, column, value, source());
    });
}

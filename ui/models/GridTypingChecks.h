#pragma once

#include "GridModel.h"
#include "GridPageSetup.h"

// Runs TypedValueError on every value the grid model is given, so that a refused value never
// reaches the row (the model's LastError() holds the message).
void ApplyTypingChecks(TGridModel& model, TValidatorSource source = DefaultValidatorContext);

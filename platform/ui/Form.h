#pragma once
#include "ui/CustomForm.h"

// The form class programs derive their windows from.
class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};

#include "engine/model/dtpError.h"

#include "dtpError.h"

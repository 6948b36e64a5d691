// Sets a flag for the life of the object and gives it back its old value on every way out
// (return, exception): the re-entry and update guards of windows and frames.
#pragma once

namespace plakora {

class TFlagScope
{
public:
    TFlagScope(bool& Flag, bool Value = true) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

} // namespace plakora

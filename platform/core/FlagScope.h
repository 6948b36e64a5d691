// Sets a value for the life of the object and gives it back its old value on every way out
// (return, exception): the re-entry and update guards of windows and frames.
#pragma once

namespace plakora {

template <class T> class TValueScope
{
public:
    TValueScope(T& Field, T Value) : FField(Field), FOld(Field) { FField = Value; }
    ~TValueScope() { FField = FOld; }
    TValueScope(const TValueScope&) = delete;
    TValueScope& operator=(const TValueScope&) = delete;

private:
    T& FField;
    T FOld;
};

// A flag set (by default to true) for the scope.
class TFlagScope : public TValueScope<bool>
{
public:
    TFlagScope(bool& Flag, bool Value = true) : TValueScope<bool>(Flag, Value) {}
};

} // namespace plakora

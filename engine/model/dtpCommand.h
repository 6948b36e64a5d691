// One undo step's record: what must be done to reverse a change. Shapes find their own
// commands by SessionRef, so reordering never makes a command act on the wrong object.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace plakora {

enum TdtpCommandType : uint8_t
{
    cmdSetProp = 0,
    cmdShapeDelete = 1,
    cmdShapeInsert = 2,
    cmdEffectDelete = 3,
    cmdEffectInsert = 4,
    cmdEffectSetProp = 5,
    // Puts the children back in the order of the SessionRefs listed in Value (a z-order move).
    cmdShapeOrder = 6,
    // Brings a deleted page back (the document's own): Stream holds its index and image, Ref
    // is its SessionRef.
    cmdPageInsert = 7,
    // Deletes the page whose SessionRef is Ref again (the inverse of cmdPageInsert).
    cmdPageDelete = 8,
};

class TdtpCommand
{
public:
    TdtpCommand() = default;
    TdtpCommand(TdtpCommandType ACommand, int32_t ARef) : FCommand(ACommand), FRef(ARef) {}
    TdtpCommand(TdtpCommandType ACommand, int32_t ARef, const QString& AProp, const QString& AValue)
        : FCommand(ACommand), FRef(ARef), FProp(AProp), FValue(AValue)
    {
    }
    TdtpCommand(TdtpCommandType ACommand, int32_t ARef, const QString& AProp, const QString& AValue,
                QByteArray AStream)
        : FCommand(ACommand), FRef(ARef), FProp(AProp), FStream(std::move(AStream)),
          FHasStream(true), FValue(AValue)
    {
    }

    TdtpCommandType Command() const { return FCommand; }
    void SetCommand(TdtpCommandType v) { FCommand = v; }
    int32_t Ref() const { return FRef; }
    void SetRef(int32_t v) { FRef = v; }
    bool IncludePrev() const { return FIncludePrev; }
    void SetIncludePrev(bool v) { FIncludePrev = v; }
    const QString& Prop() const { return FProp; }
    void SetProp(const QString& v) { FProp = v; }
    const QString& Value() const { return FValue; }
    void SetValue(const QString& v) { FValue = v; }
    bool HasStream() const { return FHasStream; }
    const QByteArray& Stream() const { return FStream; }
    void SetStream(QByteArray s)
    {
        FStream = std::move(s);
        FHasStream = true;
    }

    // The pictures the note brings back, kept as their bytes beside the note (not as text in
    // it): the resources of a removed shape, or the picture a replacement took away. They are
    // bounded on their own (PictureSize), so that a photo does not push the edits out.
    const std::vector<QByteArray>& Pictures() const { return FPictures; }
    void SetPictures(std::vector<QByteArray> Pictures) { FPictures = std::move(Pictures); }

    // Memory the command accounts for in the undo bound: the note without its pictures.
    int64_t Size() const
    {
        return int64_t(FProp.size()) + int64_t(FValue.size()) + 4 +
               (FHasStream ? int64_t(FStream.size()) : 0);
    }
    // Bytes of the pictures the note keeps.
    int64_t PictureSize() const
    {
        int64_t n = 0;
        for (const QByteArray& p : FPictures)
            n += p.size();
        return n;
    }

private:
    TdtpCommandType FCommand = cmdSetProp;
    int32_t FRef = 0;
    bool FIncludePrev = false;
    QString FProp;
    QByteArray FStream;
    bool FHasStream = false;
    QString FValue;
    std::vector<QByteArray> FPictures;
};

} // namespace plakora

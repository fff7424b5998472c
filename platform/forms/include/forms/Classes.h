// The base of the forms layer: objects, components with an owner, sets of flags,
// the event signatures and the exception type that handlers may throw.
#pragma once

#include "graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TObject {
  public:
    virtual ~TObject() = default;
};

// An error that an event handler lets escape; the application shows its message in
// an error box and carries on.
class Exception : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    std::string Message() const { return what(); }
};

// A small set of enumerators, one bit each.
template <class E> class TSet {
  public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E item : items)
            bits_ |= Bit(item);
    }
    constexpr bool Contains(E item) const { return (bits_ & Bit(item)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& operator<<(E item) {
        bits_ |= Bit(item);
        return *this;
    }
    constexpr TSet& operator>>(E item) {
        bits_ &= ~Bit(item);
        return *this;
    }
    friend constexpr bool operator==(TSet, TSet) = default;

  private:
    static constexpr std::uint32_t Bit(E item) { return std::uint32_t{1} << static_cast<unsigned>(item); }
    std::uint32_t bits_ = 0;
};

enum TShiftStateItem : unsigned char { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

using TNotifyEvent = std::function<void(TObject* sender)>;
// key is the typed character; setting it to 0 keeps it out of the control.
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
// key is the virtual-key code (VK_RETURN = 13, 'A'..'Z', '0'..'9', ...).
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
// x and y are relative to the control, in the same units as its bounds.
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// Turns a member function into an event handler:
//   Timer1->OnTimer = BindEvent(this, &TForm1::Timer1Timer);
template <class T, class... Args> auto BindEvent(T* object, void (T::*method)(Args...)) {
    return [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); };
}

// A component belongs to its owner, which destroys it. Deleting a component
// earlier is fine: it leaves its owner's list.
class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(std::string_view name) const;

  protected:
    // Destroys the owned components, newest first. Controls call this before their
    // own window goes, so children never outlive the window they sit in.
    void DestroyComponents();

  private:
    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
};

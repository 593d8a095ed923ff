#pragma once
// An ordered list owning its items that keeps a lone item without a block of its own:
// a plot nearly always holds one signal and a signal one point set, and a chart of a
// large recording holds one of each for every channel. The second item moves them all
// into a vector. Items never move in memory; the list itself cannot be moved.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvanta {

template <class T>
class TOwnedList {
public:
  using TItem = std::unique_ptr<T>;

  TOwnedList() = default;
  TOwnedList(const TOwnedList&) = delete;
  TOwnedList& operator=(const TOwnedList&) = delete;

  size_t size() const { return FMany ? FMany->size() : (FOne ? 1 : 0); }
  bool empty() const { return size() == 0; }
  const TItem* begin() const { return FMany ? FMany->data() : &FOne; }
  const TItem* end() const { return begin() + size(); }
  // Raises for an index outside the list.
  T* at(size_t Index) const {
    if (Index >= size()) throw std::out_of_range("TOwnedList::at");
    return begin()[Index].get();
  }
  T* back() const { return at(size() - 1); }
  int IndexOf(const T* Item) const {
    for (size_t i = 0; i < size(); ++i)
      if (begin()[i].get() == Item) return static_cast<int>(i);
    return -1;
  }

  T* push_back(TItem Item) {
    if (!FMany && !FOne) {
      FOne = std::move(Item);
      return FOne.get();
    }
    if (!FMany) {
      auto many = std::make_unique<std::vector<TItem>>();
      many->reserve(2);
      many->push_back(std::move(FOne));
      FMany = std::move(many);
    }
    return FMany->emplace_back(std::move(Item)).get();
  }
  // Takes the item out of the list; raises for an index outside it.
  TItem Take(size_t Index) {
    at(Index);
    TItem item = std::move(FMany ? (*FMany)[Index] : FOne);
    if (FMany) FMany->erase(FMany->begin() + static_cast<std::ptrdiff_t>(Index));
    return item;
  }
  void pop_back() { Take(size() - 1); }

private:
  // FMany, once made, holds every item and FOne none.
  TItem FOne;
  std::unique_ptr<std::vector<TItem>> FMany;
};

static_assert(sizeof(TOwnedList<int>) == 2 * sizeof(void*), "a list costs its owner two pointers");

}  // namespace corvanta

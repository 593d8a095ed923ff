/*
 * Keeps the device tree as plain items below a hidden root and tells an observer of changes. A
 * parent's child list owns its items, so moving or erasing an entry there takes the whole subtree
 * along. Adding, moving and deleting also renew the change number, which text and expanded state
 * leave alone. The observer hears of an addition or a move once the lists are up to date, but of a
 * deletion while the item still stands.
 */
#include "DevTreeModel.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "TreeAct.h"

namespace corvanta {

void TTreeNode::SetText(const std::string& Text) {
  if (FText == Text) return;
  FText = Text;
  if (FOwner->Observer) FOwner->Observer->NodeChanged(*this);
}

// The early return ends the echo when a view answers NodeChanged by setting the same state again.
void TTreeNode::SetExpanded(bool Value) {
  if (FExpanded == Value) return;
  FExpanded = Value;
  if (FOwner->Observer) FOwner->Observer->NodeChanged(*this);
  if (FOwner->OnExpandChange) FOwner->OnExpandChange(*this);
}

void TTreeNode::FreeObject() {
  // The item no longer leads to its object while that goes, so nothing that walks the
  // tree meanwhile finds a device half freed.
  TBaseNode* shown = std::exchange(Data, nullptr);
  if (FObject) FObject.reset();
  else if (shown) shown->DetachTreeNode();  // a job node stays with its device
}

TTreeNode* TTreeNode::Parent() const {
  return FParent == FOwner->FRoot.get() ? nullptr : FParent;
}

// Not for the hidden root, which has no parent. The final 0 also means "not found", which is why
// Delete compares the pointer again.
size_t TTreeNode::Index() const {
  // From the end: a tree cleared goes from its last item back, each found at once.
  const auto& list = FParent->FChildren;
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].get() == this) return i;
  return 0;
}

// Climbs from Node towards the root, so the cost is the depth, not the subtree's size; a null Node
// gives false.
bool TTreeNode::Holds(const TTreeNode* Node) const {
  for (const TTreeNode* p = Node; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  size_t i = Index();
  return i == 0 ? nullptr : FParent->FChildren[i - 1].get();
}

// The root takes Id 0 and FNextId starts at 1, so no added item has Id 0.
TTreeNodes::TTreeNodes() : FRoot(new TTreeNode(this, nullptr, "", 0)) { Changed(); }

void TTreeNodes::Changed() {
  // One sequence for every tree, so that a tree made where another was freed never
  // repeats that one's value.
  static std::atomic<uint64_t> sequence{0};
  FChanges = ++sequence;
}

TTreeNodes::~TTreeNodes() {
  // The view may be gone already; the node objects still go with their items.
  Observer = nullptr;
  OnExpandChange = nullptr;
  Clear();
}

TTreeNode* TTreeNodes::Add(TTreeNode* Parent, const std::string& Text, TBaseNode* Data) {
  TTreeNode* holder = Holder(Parent);
  holder->FChildren.emplace_back(new TTreeNode(this, holder, Text, FNextId++));
  TTreeNode* node = holder->FChildren.back().get();
  // Data is set before NodeAdded, so the observer meets a finished item.
  node->Data = Data;
  Changed();
  if (Observer) Observer->NodeAdded(*node);
  return node;
}

void TTreeNodes::MoveBefore(TTreeNode* Node, TTreeNode* Before) {
  if (Node == Before || Node->FParent != Before->FParent) return;
  auto& list = Node->FParent->FChildren;
  auto from = list.begin() + static_cast<std::ptrdiff_t>(Node->Index());
  std::unique_ptr<TTreeNode> keep = std::move(*from);
  list.erase(from);
  // Before's index is taken after the erase, which may have shifted it. Moving A before D in A, B,
  // C, D leaves B, C, D; D is now at 2, giving B, C, A, D.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(Before->Index()), std::move(keep));
  Changed();
  if (Observer) Observer->NodeMoved(*Node);
}

void TTreeNodes::MoveTo(TTreeNode* Node, TTreeNode* NewParent, size_t Index) {
  TTreeNode* holder = Holder(NewParent);
  if (Node->Holds(holder)) return;
  auto& from = Node->FParent->FChildren;
  auto at = from.begin() + static_cast<std::ptrdiff_t>(Node->Index());
  std::unique_ptr<TTreeNode> keep = std::move(*at);
  from.erase(at);
  auto& to = holder->FChildren;
  // Index counts in the list without Node. Under the same parent, A of A, B, C moved to 1 gives B,
  // A, C; an Index of 9 is cut to 2 and gives B, C, A.
  Index = std::min(Index, to.size());
  to.insert(to.begin() + static_cast<std::ptrdiff_t>(Index), std::move(keep));
  Node->FParent = holder;
  Changed();
  if (Observer) Observer->NodeMoved(*Node);
}

void TTreeNodes::DeleteChildrenOf(TTreeNode* Node) {
  while (!Node->FChildren.empty()) Delete(Node->FChildren.back().get());
}

void TTreeNodes::Delete(TTreeNode* Node) {
  DeleteChildrenOf(Node);
  if (Observer) Observer->NodeDeleting(*Node);
  Node->FreeObject();
  auto& list = Node->FParent->FChildren;
  // Looked up after FreeObject, so that a list altered while the object went does not cost another
  // item its place.
  const size_t at = Node->Index();
  if (at < list.size() && list[at].get() == Node) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  Changed();
}

void TTreeNodes::Clear() { DeleteChildrenOf(FRoot.get()); }

// "data" becomes "data/", while an empty name stays empty rather than turning into "/".
void TTreeNodes::SetDataFolder(const std::string& Folder) {
  FDataFolder = Folder;
  if (!FDataFolder.empty() && FDataFolder.back() != '/') FDataFolder += '/';
}

std::vector<TTreeNode*> TTreeNodes::Children(const TTreeNode* Parent) const {
  std::vector<TTreeNode*> out;
  for (const auto& c : Holder(Parent)->FChildren) out.push_back(c.get());
  return out;
}

// Parents come before their children: A with A1 and A2, then B, gives A, A1, A2, B. The starting
// node itself is left out.
static void Collect(const TTreeNode& Node, std::vector<TTreeNode*>& Out) {
  for (size_t i = 0; i < Node.Count(); ++i) {
    Out.push_back(Node.Item(i));
    Collect(*Node.Item(i), Out);
  }
}

std::vector<TTreeNode*> TTreeNodes::AllNodes() const {
  std::vector<TTreeNode*> out;
  Collect(*FRoot, out);
  return out;
}

// Ids are not reused, so the Id of a deleted item gives nullptr. Each call lists the whole tree
// first.
TTreeNode* TTreeNodes::FindById(uint64_t Id) const {
  for (TTreeNode* n : AllNodes())
    if (n->Id() == Id) return n;
  return nullptr;
}

}  // namespace corvanta

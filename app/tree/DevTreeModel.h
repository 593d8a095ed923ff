#pragma once
// The device tree's items without a widget: what the tree control holds (texts,
// expanded states, order, the node object behind each item). The main window's tree
// view mirrors it through TTreeObserver, so every decision about the tree is made and
// tested here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta {

class TBaseNode;
class TTreeNodes;

// What a tree item may own: the object behind it (a folder's node object, or a device
// object, which owns its device node and job nodes). The item frees it when it goes.
class TNodeObject {
public:
  virtual ~TNodeObject() = default;
};

class TTreeNode {
public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const std::string& Text() const { return FText; }
  void SetText(const std::string& Text);
  bool Expanded() const { return FExpanded; }
  // Fires the tree's OnExpandChange when the state really changes.
  void SetExpanded(bool Value);

  // The parent item; nullptr at the root level.
  TTreeNode* Parent() const;
  size_t Count() const { return FChildren.size(); }
  TTreeNode* Item(size_t Index) const { return FChildren.at(Index).get(); }
  bool HasChildren() const { return !FChildren.empty(); }
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
  TTreeNode* GetPrevSibling() const;
  size_t Index() const;
  // True when Node is this item or one of its descendants.
  bool Holds(const TTreeNode* Node) const;
  // A number that names this item while it lives and is never given to another:
  // messages carry it instead of an address.
  uint64_t Id() const { return FId; }
  TTreeNodes& Owner() const { return *FOwner; }
  // Makes the item the owner of the object just made behind it; the item frees it when
  // it is deleted. Data then points into Object (the folder itself, a device's node).
  void Own(std::unique_ptr<TNodeObject> Object) { FObject = std::move(Object); }

  // The node object the item shows: owned by the item (see Own) or, for a job node, by
  // its device.
  TBaseNode* Data = nullptr;

private:
  friend class TTreeNodes;
  TTreeNode(TTreeNodes* Owner, TTreeNode* Parent, std::string Text, uint64_t Id)
      : FOwner(Owner), FParent(Parent), FText(std::move(Text)), FId(Id) {}
  // The item is going: what it owns is freed, a node object it only shows forgets it.
  void FreeObject();

  TTreeNodes* FOwner;
  TTreeNode* FParent;  // the hidden root item for the root level
  std::string FText;
  bool FExpanded = false;
  uint64_t FId;
  std::unique_ptr<TNodeObject> FObject;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

// What the view learns of every change, so it can follow without rebuilding.
class TTreeObserver {
public:
  virtual ~TTreeObserver() = default;
  virtual void NodeAdded(TTreeNode& Node) = 0;
  virtual void NodeDeleting(TTreeNode& Node) = 0;  // children are gone already
  virtual void NodeMoved(TTreeNode& Node) = 0;     // new place among its siblings
  virtual void NodeChanged(TTreeNode& Node) = 0;   // text or expanded state
};

class TTreeNodes {
public:
  TTreeNodes();
  // Deletes every item, freeing what each owns.
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // Appends an item under Parent (nullptr: the root level).
  TTreeNode* Add(TTreeNode* Parent, const std::string& Text, TBaseNode* Data = nullptr);
  // Moves Node to stand immediately before Before, both of one parent; the expanded
  // states stay.
  void MoveBefore(TTreeNode* Node, TTreeNode* Before);
  // Moves Node (with its subtree) under NewParent (nullptr: root level) to stand at
  // Index there (clamped to the end). Nothing happens when NewParent is Node or lies
  // in its subtree.
  void MoveTo(TTreeNode* Node, TTreeNode* NewParent, size_t Index);
  // Deletes Node with its subtree, children first; each item frees the object it owns
  // (a device ends its work) while the item still stands, then goes.
  void Delete(TTreeNode* Node);
  void Clear();

  // Items under Parent (nullptr: root level) in their order.
  std::vector<TTreeNode*> Children(const TTreeNode* Parent) const;
  size_t RootCount() const { return FRoot->Count(); }
  TTreeNode* FindById(uint64_t Id) const;
  // Every item, depth first in display order.
  std::vector<TTreeNode*> AllNodes() const;
  // Changes with every item added, moved or deleted, and differs between trees: who
  // keeps something derived from the items' order knows when to make it again.
  uint64_t Changes() const { return FChanges; }

  // The data folder the items mirror (with a trailing separator), given when the tree is
  // loaded: every node's folder is found below it, whatever the program settings name
  // later, so that what the tree shows is what its actions reach.
  const std::string& DataFolder() const { return FDataFolder; }
  void SetDataFolder(const std::string& Folder);

  // Runs when an item's expanded state changed (the user or the code expanded it).
  std::function<void(TTreeNode&)> OnExpandChange;
  TTreeObserver* Observer = nullptr;

private:
  friend class TTreeNode;
  TTreeNode* Holder(const TTreeNode* Parent) const { return Parent ? const_cast<TTreeNode*>(Parent) : FRoot.get(); }
  void DeleteChildrenOf(TTreeNode* Node);

  void Changed();

  std::unique_ptr<TTreeNode> FRoot;
  std::string FDataFolder;
  uint64_t FNextId = 1;
  uint64_t FChanges = 0;
};

}  // namespace corvanta

// Octree colour quantiser: every pixel is sorted into an octree of colour
// space; whenever the tree holds more leaf colours than allowed the deepest
// mergeable node is folded into one leaf.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/win/Windows.h"

class TDIBReader;

struct TOctreeNode {
  bool LeafFlag = false;
  // Wide enough for every pixel a bitmap may hold, all in one leaf.
  int64_t Hits = 0;
  int64_t RedTotal = 0;
  int64_t GreenTotal = 0;
  int64_t BlueTotal = 0;
  TOctreeNode* NextAtLevel = nullptr;
  TOctreeNode* Children[8] = {};
};

class TColorQuantizer {
 public:
  static constexpr int MaxTreeDepth = 8;

  // ColorLimit at least 1, TreeDepth 0 to 8; others raise GFXException.
  TColorQuantizer(int ColorLimit, int TreeDepth);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  bool AddImage(TDIBReader& Reader);
  // Adds one pixel and merges while the tree holds too many leaves.
  void AddColor(uint8_t R, uint8_t G, uint8_t B);
  // Writes LeafTotal() entries (blue, green, red, 0) from entry 0; a table
  // shorter than that raises.
  void BuildColorTable(std::span<RGBQUAD> Table);

  int LeafTotal() const { return FLeafTotal; }
  int ColorLimit() const { return FColorLimit; }
  int TreeDepth() const { return FTreeDepth; }

 private:
  TOctreeNode* NewNode(int Level);
  void FreeNode(TOctreeNode* Node);
  void InsertColor(uint8_t R, uint8_t G, uint8_t B);
  void MergeDeepestNode();
  void CollectLeafColors(const TOctreeNode* Node, std::span<RGBQUAD> Table, int& Index);
  void FreeTree(TOctreeNode*& Node);

  TOctreeNode* FRoot = nullptr;
  int FLeafTotal = 0;
  TOctreeNode* FReducibleByLevel[MaxTreeDepth] = {};
  int FColorLimit;
  int FTreeDepth;

  // Nodes live in blocks that are never moved; freed nodes are kept on a
  // free list for the next ones.
  std::vector<std::unique_ptr<TOctreeNode[]>> FBlocks;
  size_t FBlockUsed = 0;
  TOctreeNode* FFreeList = nullptr;

  // The leaf of the last colour inserted: runs of one colour skip the walk.
  // Any merge may free it, so a merge forgets it.
  TOctreeNode* FLastLeaf = nullptr;
  uint32_t FLastColor = 0;
};

#include "graphicio/gfx/gfx_colorquantizer.h"

#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"

namespace {
constexpr size_t kBlockNodes = 1024;
}

TColorQuantizer::TColorQuantizer(int ColorLimit, int TreeDepth)
    : FColorLimit(ColorLimit), FTreeDepth(TreeDepth) {
  // Deeper trees would index past the per-level lists; a limit below 1
  // would merge until no list is left.
  if (TreeDepth < 0 || TreeDepth > MaxTreeDepth) RaiseGFXError("Invalid octree depth");
  if (ColorLimit < 1) RaiseGFXError("Invalid colour limit");
}

TColorQuantizer::~TColorQuantizer() { FreeTree(FRoot); }

TOctreeNode* TColorQuantizer::NewNode(int Level) {
  TOctreeNode* node;
  if (FFreeList) {
    node = FFreeList;
    FFreeList = node->NextAtLevel;
  } else {
    if (FBlocks.empty() || FBlockUsed == kBlockNodes) {
      FBlocks.push_back(std::make_unique<TOctreeNode[]>(kBlockNodes));
      FBlockUsed = 0;
    }
    node = &FBlocks.back()[FBlockUsed++];
  }
  *node = TOctreeNode{};
  node->LeafFlag = Level == FTreeDepth;
  if (node->LeafFlag) {
    ++FLeafTotal;
  } else {
    node->NextAtLevel = FReducibleByLevel[Level];
    FReducibleByLevel[Level] = node;
  }
  return node;
}

void TColorQuantizer::FreeNode(TOctreeNode* Node) {
  Node->NextAtLevel = FFreeList;
  FFreeList = Node;
}

bool TColorQuantizer::AddImage(TDIBReader& Reader) {
  TBitmap* bitmap = Reader.Bitmap();
  const int height = bitmap ? bitmap->Height() : 0;
  const int width = bitmap ? bitmap->Width() : 0;
  for (int row = 0; row < height; ++row) {
    const uint8_t* p = Reader.GetScanline(row);
    for (int x = 0; x < width; ++x, p += 3) AddColor(p[2], p[1], p[0]);
  }
  return true;
}

void TColorQuantizer::AddColor(uint8_t R, uint8_t G, uint8_t B) {
  InsertColor(R, G, B);
  while (FLeafTotal > FColorLimit) MergeDeepestNode();
}

void TColorQuantizer::InsertColor(uint8_t R, uint8_t G, uint8_t B) {
  const uint32_t color = uint32_t(R) << 16 | uint32_t(G) << 8 | B;
  TOctreeNode* leaf = nullptr;
  if (FLastLeaf && FLastColor == color) {
    leaf = FLastLeaf;
  } else {
    TOctreeNode** slot = &FRoot;
    for (int level = 0;; ++level) {
      if (!*slot) *slot = NewNode(level);
      TOctreeNode* node = *slot;
      if (node->LeafFlag) {
        leaf = node;
        break;
      }
      const int shift = 7 - level;
      const int index = ((R >> shift) & 1) << 2 | ((G >> shift) & 1) << 1 | ((B >> shift) & 1);
      slot = &node->Children[index];
    }
    FLastLeaf = leaf;
    FLastColor = color;
  }
  ++leaf->Hits;
  leaf->RedTotal += R;
  leaf->GreenTotal += G;
  leaf->BlueTotal += B;
}

void TColorQuantizer::MergeDeepestNode() {
  int level = FTreeDepth - 1;
  while (level > 0 && !FReducibleByLevel[level]) --level;
  // Only reachable with more leaves than the limit and nothing to merge,
  // which the constructor's checks rule out.
  if (level < 0 || !FReducibleByLevel[level]) RaiseGFXError("Invalid colour limit");
  TOctreeNode* node = FReducibleByLevel[level];
  FReducibleByLevel[level] = node->NextAtLevel;
  node->NextAtLevel = nullptr;
  int64_t red = 0, green = 0, blue = 0;
  int children = 0;
  for (TOctreeNode*& child : node->Children) {
    if (!child) continue;
    red += child->RedTotal;
    green += child->GreenTotal;
    blue += child->BlueTotal;
    node->Hits += child->Hits;
    FreeTree(child);
    ++children;
  }
  node->LeafFlag = true;
  node->RedTotal = red;
  node->GreenTotal = green;
  node->BlueTotal = blue;
  FLeafTotal -= children - 1;
  FLastLeaf = nullptr;
}

void TColorQuantizer::BuildColorTable(std::span<RGBQUAD> Table) {
  if (Table.size() < size_t(FLeafTotal)) RaiseGFXError("Colour table too small");
  int index = 0;
  CollectLeafColors(FRoot, Table, index);
}

void TColorQuantizer::CollectLeafColors(const TOctreeNode* Node, std::span<RGBQUAD> Table,
                                        int& Index) {
  if (!Node) return;
  if (Node->LeafFlag) {
    if (size_t(Index) >= Table.size()) return;
    RGBQUAD& e = Table[size_t(Index)];
    if (Node->Hits > 0) {
      e.rgbBlue = BYTE(Node->BlueTotal / Node->Hits);
      e.rgbGreen = BYTE(Node->GreenTotal / Node->Hits);
      e.rgbRed = BYTE(Node->RedTotal / Node->Hits);
    } else {
      e.rgbBlue = e.rgbGreen = e.rgbRed = 0;
    }
    e.rgbReserved = 0;
    ++Index;
    return;
  }
  for (const TOctreeNode* child : Node->Children) CollectLeafColors(child, Table, Index);
}

void TColorQuantizer::FreeTree(TOctreeNode*& Node) {
  if (!Node) return;
  for (TOctreeNode*& child : Node->Children) FreeTree(child);
  FreeNode(Node);
  Node = nullptr;
}

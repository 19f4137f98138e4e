#pragma once
// What the page document keeps besides its pages: the items of an item-based layout, where they
// lie on a page, and the table of contents. No report of this program lays out items (every
// report draws its pages itself), so these exist as far as the preview window reads them; the
// kinds of item and the word-processor export are the window's (PREVIEWUNIT02Items.h).

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QPainter;
class TTextStyle;
class TWordApplication;

enum class TItemType { it_None, it_Text, it_Spacer, it_Grid, it_Image, it_Bitmap, it_AutoImage };

class TPreviewItem {
public:
    TPreviewItem() = default;
    virtual ~TPreviewItem() = default;
    TPreviewItem(const TPreviewItem&) = delete;
    TPreviewItem& operator=(const TPreviewItem&) = delete;

    TItemType ItemType() const { return FItemType; }

    virtual void FontTableChanged() {}
    // Export: each item contributes its own word-processor calls, the fonts and colours it
    // needs (into the two tables), and its own rich text lines.
    virtual void WordOut(TWordApplication& ActApp) { (void)ActApp; }
    virtual void TabelSearch(QStringList& Fnt, QList<QColor>& Clr) { (void)Fnt, (void)Clr; }
    virtual void RTFOut(QStringList& Rtf, QStringList& Fnt, QList<QColor>& Clr) {
        (void)Rtf, (void)Fnt, (void)Clr;
    }
    // Rect: the space left on the page. Sets Rect's bottom to the end of the space used;
    // true when a new page must start.
    virtual bool DrawRect(QPainter* Canvas, QRect& Rect, bool CalcRect, bool Monochrome) {
        (void)Canvas, (void)CalcRect, (void)Monochrome;
        Rect.setBottom(Rect.top());
        return false;
    }

    void SetFontTable(const std::vector<TTextStyle>& List) {
        for (const TTextStyle& style : List)
            FFontList.push_back(&style);
        FontTableChanged();
    }
    const std::vector<const TTextStyle*>& FontList() const { return FFontList; }

protected:
    TItemType FItemType = TItemType::it_None;
    std::vector<const TTextStyle*> FFontList; // not owned
};

// Where an item lies on a page; a Bottom below -998 marks a page break.
struct TItemArea {
    int ItemIndex = 0;
    int Top = 0;
    int Bottom = 0;
    bool IsPageBreak() const { return Bottom < -998; }
};

struct TMokujiEntry {
    int32_t ItemIndex = 0;
    QString Title;
};

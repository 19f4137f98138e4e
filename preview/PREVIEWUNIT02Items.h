#pragma once
// The preview window's kinds of item (page break, spacer) and the word processor its export
// writes to; the item base and the table of contents are the document's (PageItems.h).

#include "preview/PageItems.h"

#include <cmath>

// A word processor reached through its automation interface, as the export sees it: output
// goes to its current selection, and only these two operations are ever asked of it.
class TWordApplication {
public:
    virtual ~TWordApplication() = default;
    static constexpr int wdPageBreak = 7;
    virtual void SelectionInsertBreak(int Type) = 0;
    virtual void SelectionTypeParagraph() = 0;
};

// A page break.
class TPvNewPageItem : public TPreviewItem {
public:
    TPvNewPageItem() { FItemType = TItemType::it_Spacer; }
    bool DrawRect(QPainter* Canvas, QRect& Rect, bool CalcRect, bool Monochrome) override {
        (void)Canvas, (void)CalcRect, (void)Monochrome;
        Rect.setBottom(Rect.top());
        return true;
    }
    void WordOut(TWordApplication& ActApp) override {
        ActApp.SelectionInsertBreak(TWordApplication::wdPageBreak);
    }
    void RTFOut(QStringList& Rtf, QStringList& Fnt, QList<QColor>& Clr) override {
        (void)Fnt, (void)Clr;
        Rtf.append(QStringLiteral("{\\page }"));
    }
};

// Vertical space of Space units; breaks the page when less is left.
class TPvSpacerItem : public TPvNewPageItem {
public:
    int Space() const { return FSpace; }
    void SetSpace(int Value) { FSpace = Value; }
    bool DrawRect(QPainter* Canvas, QRect& Rect, bool CalcRect, bool Monochrome) override {
        (void)Canvas, (void)CalcRect, (void)Monochrome;
        const bool tooSmall = Rect.height() < FSpace;
        Rect.setBottom(Rect.top() + FSpace);
        return tooSmall;
    }
    void WordOut(TWordApplication& ActApp) override { ActApp.SelectionTypeParagraph(); }
    // An empty paragraph as high as the space: 0.1 mm to half points.
    void RTFOut(QStringList& Rtf, QStringList& Fnt, QList<QColor>& Clr) override {
        (void)Fnt, (void)Clr;
        const long halfPoints = std::lround(FSpace / 10.0 / 25.4 * 72 * 2);
        Rtf.append(QStringLiteral("{ \\fs%1 \\par }").arg(halfPoints));
    }

private:
    int FSpace = 0;
};

// The gauge and the severity donut draw their figure over the graphic. Graphic and figure share
// one grid cell instead of the figure being positioned absolutely over it: the desktop web view
// (WebKitGTK, compositing) leaves an absolutely positioned box unpainted when it moves and its
// text changes in the same frame, as when new results arrive and the narrowed-results notice
// above goes, so the old figure stayed on screen beside the new rating and legend.

/** The box that holds the graphic and its figure, one over the other. */
export const STACK = "relative grid";
/** Each of the two: the same cell, painted in order. */
export const STACKED = "relative col-start-1 row-start-1";

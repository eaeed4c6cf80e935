// Which lanes of the board lie outside its visible width: the board scrolls sideways when the
// window is too narrow for all of them, and these counts are the cue that more lanes exist.

export interface Span {
  left: number;
  right: number;
}

export interface LanesOutOfView {
  /** Lanes not wholly in view on the left. */
  before: number;
  /** Lanes not wholly in view on the right. */
  after: number;
}

/** Counts the lanes, in screen coordinates like the view, that stick out of the view. */
export function lanesOutOfView(lanes: readonly Span[], view: Span): LanesOutOfView {
  // Half a pixel of slack: fractional layout widths must not count a lane that is in view.
  const slack = 0.5;
  let before = 0;
  let after = 0;
  for (const lane of lanes) {
    if (lane.left < view.left - slack) before += 1;
    else if (lane.right > view.right + slack) after += 1;
  }
  return { before, after };
}

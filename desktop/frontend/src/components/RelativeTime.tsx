import { useRelativeTime } from "../i18n/clock";

export interface RelativeTimeProps {
  /** A time stamp text; empty gives "—". */
  time: string | null | undefined;
  lang: string;
  /** Puts the relative time into a text of its own ("Last scan {when}"). */
  template?: (when: string) => string;
}

/** A time relative to now ("5 minutes ago") that moves on while it is shown. */
export function RelativeTime({ time, lang, template }: RelativeTimeProps) {
  const when = useRelativeTime(time, lang);
  return <>{template ? template(when) : when}</>;
}

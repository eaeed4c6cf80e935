// The icon of each node kind, as the legend and the details panel show it.
import { Bot, Diamond, KeyRound, MessageSquare, type LucideIcon } from "lucide-react";
import type { NodeKind } from "../model";

export const KIND_ICONS: Record<NodeKind, LucideIcon> = {
  agent: Bot,
  project: Diamond,
  session: MessageSquare,
  secret: KeyRound,
};

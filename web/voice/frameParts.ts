// Dictation's part of the frame: the voice configuration, set before the root renders, and the
// widget the root mounts on every view.
import { getAuthToken, platformUrl } from "../cloud";
import { provideFrameParts } from "../seams";
import { configureVoice } from "./config";
import { injectTranscript } from "./target";
import { VoiceWidget } from "./VoiceWidget";

configureVoice({ platformUrl, getAuthToken, forceCloud: true, injectHandler: injectTranscript });

provideFrameParts({ VoiceWidget });
